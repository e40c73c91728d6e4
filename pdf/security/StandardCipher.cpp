/*
 * Implements the ciphers, hashes and key derivations of the PDF standard security handler on top
 * of OpenSSL, with RC4 written out here. The algorithms are fetched once, and the digest and AES
 * functions take them from Fetched. For revision 4, PadPassword feeds OwnerEntryR4 and FileKeyR4,
 * and the file key then feeds UserHashR4; revision 6 hashes passwords with HashR6. ObjectKey turns
 * a file key into the key for one object's data. Failing OpenSSL setup throws through
 * CryptoFailure, while damaged padding or differing data is reported in the result.
 */
#include "StandardCipher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace heslovna::standard_cipher {

using namespace PoDoFo;

namespace {

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

// The count must be at most 4, as a 32-bit value cannot be shifted by 32 or more. For example, 300
// (0x012C) in 3 bytes gives 2C 01 00.
Bytes LittleEndian(uint32_t value, size_t bytes)
{
    Bytes out(bytes);
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
    return out;
}

// OpenSSL's free functions accept null, so a set that was fetched only in part is released
// correctly too.
Algorithms::~Algorithms()
{
    EVP_MD_free(sha256);
    EVP_MD_free(sha384);
    EVP_MD_free(sha512);
    EVP_MD_free(md5);
    EVP_CIPHER_free(aes128);
    EVP_CIPHER_free(aes256);
}

const Algorithms& Fetched()
{
    // Initialised on the first call, once even if threads race for it. The check below runs on
    // each call, so a missing algorithm throws every time and a null pointer is not handed out.
    static const Algorithms algorithms;
    if (!algorithms.sha256 || !algorithms.sha384 || !algorithms.sha512 || !algorithms.md5 || !algorithms.aes128 ||
        !algorithms.aes256)
        CryptoFailure("OpenSSL lacks an algorithm of the standard security handler");
    return algorithms;
}

void CryptoFailure(const char* what)
{
    PODOFO_RAISE_ERROR_INFO(ePdfError_InternalLogic, what);
}

Bytes Digest(const EVP_MD* md, const Bytes& data)
{
    Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1)
        CryptoFailure("digest failed");
    out.resize(length);
    return out;
}

// Without padding the length must be a multiple of 16, or the final step fails and this throws.
// With padding the output always grows: 20 bytes become 32, and 32 become 48. Any key length other
// than 16 selects AES-256, so the key must then have 32 bytes.
size_t AesCbcEncryptInto(const unsigned char* key, size_t keyLength, const unsigned char* iv, const unsigned char* in,
                         size_t length, bool pad, unsigned char* out)
{
    const Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = keyLength == 16 ? Fetched().aes128 : Fetched().aes256;
    int moved = 0;
    int finalMoved = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &moved, in, static_cast<int>(length)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + moved, &finalMoved) != 1)
        CryptoFailure("AES encryption failed");
    return static_cast<size_t>(moved + finalMoved);
}

Bytes AesCbcEncrypt(const unsigned char* key, size_t keyLength, const unsigned char* iv, const unsigned char* in,
                    size_t length, bool pad)
{
    // Room for a full block of padding, cut afterwards to what was written. The vector is not part
    // of the result.
    Bytes out(length + 16);
    out.resize(AesCbcEncryptInto(key, keyLength, iv, in, length, pad, out.data()));
    return out;
}

Bytes AesCbcDecryptBlocks(const Bytes& key, const unsigned char* iv, const unsigned char* in, size_t length)
{
    const Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = key.size() == 16 ? Fetched().aes128 : Fetched().aes256;
    Bytes plain(length + 16);
    int moved = 0;
    int finalMoved = 0;
    // Padding is switched off, so a partial block could not be completed; it is refused before
    // decryption starts.
    if (length % 16 != 0 || !ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &moved, in, static_cast<int>(length)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + moved, &finalMoved) != 1)
        CryptoFailure("AES decryption failed");
    plain.resize(static_cast<size_t>(moved + finalMoved));
    return plain;
}

bool AesCbcDecryptsTo(const unsigned char* key, size_t keyLength, const unsigned char* stored, size_t storedLength,
                      const unsigned char* plain, size_t plainLength)
{
    // Padding adds 1 to 16 bytes, so the sizes alone rule out most mismatches: 20 plain bytes need
    // 32 encrypted ones and 48 with the vector, while 32 plain bytes need 48 and 64.
    if (storedLength < 32 || storedLength % 16 != 0 || storedLength - 16 != (plainLength / 16 + 1) * 16)
        return false;
    const Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = keyLength == 16 ? Fetched().aes128 : Fetched().aes256;
    // Whole blocks in slices, so that a large stream needs no second copy.
    constexpr size_t kSlice = 1 << 16;
    // With padding on, OpenSSL holds back the last block until it knows whether more follows. A
    // later call can then write that block in addition to its own, hence the 16 extra bytes.
    unsigned char slice[kSlice + 16];
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key, stored) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 1) != 1)
        CryptoFailure("AES decryption failed");
    size_t compared = 0;
    for (size_t at = 16; at < storedLength; at += kSlice) {
        int moved = 0;
        const size_t length = std::min(kSlice, storedLength - at);
        if (EVP_DecryptUpdate(ctx.get(), slice, &moved, stored + at, static_cast<int>(length)) != 1)
            return false;
        // The length is tested first, so that the comparison cannot read past the end of the
        // expected text.
        if (compared + static_cast<size_t>(moved) > plainLength ||
            std::memcmp(slice, plain + compared, static_cast<size_t>(moved)) != 0)
            return false;
        compared += static_cast<size_t>(moved);
    }
    int finalMoved = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), slice, &finalMoved) != 1)
        return false; // padding broken
    // The final step yields the last 0 to 15 bytes left after the padding is removed. The total
    // must match exactly, or a mere prefix would pass.
    return compared + static_cast<size_t>(finalMoved) == plainLength &&
           std::memcmp(slice, plain + compared, static_cast<size_t>(finalMoved)) == 0;
}

namespace {

// PadPassword takes bytes from its start and UserHashR4 hashes it whole, so a changed byte would
// break both password entries and file keys.
const unsigned char kPasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                            0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                            0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

Bytes Concat(std::initializer_list<const Bytes*> parts)
{
    Bytes out;
    for (const Bytes* part : parts)
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

// Twenty rounds of RC4 with the key XORed with the round number
// (algorithms 3 step g and 5 step e).
Bytes Rc4Rounds(const Bytes& key, Bytes data)
{
    // Round 0 leaves the key as it is. RC4 only XORs the data, so running the same rounds again
    // would restore it.
    for (int i = 0; i < 20; ++i) {
        Bytes roundKey = key;
        for (unsigned char& byte : roundKey)
            byte ^= static_cast<unsigned char>(i);
        data = Rc4(roundKey, data);
    }
    return data;
}

// MD5 and then 50 times more (algorithms 2 step h and 3 step c).
Bytes Md5Fifty(const Bytes& data)
{
    Bytes digest = Digest(Fetched().md5, data);
    for (int i = 0; i < 50; ++i)
        digest = Digest(Fetched().md5, digest);
    return digest;
}

} // namespace

Bytes PadPassword(const std::string& password)
{
    // A password of 5 bytes gets the first 27 bytes of the padding; one of 32 or more is cut to 32
    // and gets none.
    Bytes padded(password.begin(), password.begin() + static_cast<long>(std::min<size_t>(password.size(), 32)));
    padded.insert(padded.end(), kPasswordPadding, kPasswordPadding + (32 - padded.size()));
    return padded;
}

// Small enough to keep here rather than depend on OpenSSL's legacy
// provider for writing.
Bytes Rc4(const Bytes& key, const Bytes& data)
{
    Bytes out = data;
    Rc4Stream(key).Apply(out.data(), out.size());
    return out;
}

Rc4Stream::Rc4Stream(const Bytes& key)
{
    for (size_t i = 0; i < 256; ++i)
        m_state[i] = static_cast<unsigned char>(i);
    // The key schedule below takes indexes modulo the key's size, which must not be zero.
    if (key.empty())
        CryptoFailure("RC4 needs a key");
    for (size_t i = 0, j = 0; i < 256; ++i) {
        // A shorter key repeats: with 16 bytes, step 16 uses the first byte again.
        j = (j + m_state[i] + key[i % key.size()]) & 0xFF;
        std::swap(m_state[i], m_state[j]);
    }
}

// The position in the key stream lives in the object, so pieces must come in order and without
// gaps. Applying 4 bytes and then 6 gives the same as 10 at once; other data needs a new object.
void Rc4Stream::Apply(unsigned char* data, size_t length)
{
    for (size_t n = 0; n < length; ++n) {
        m_i = (m_i + 1) & 0xFF;
        m_j = (m_j + m_state[m_i]) & 0xFF;
        std::swap(m_state[m_i], m_state[m_j]);
        data[n] ^= m_state[(m_state[m_i] + m_state[m_j]) & 0xFF];
    }
}

Bytes OwnerEntryR4(const Bytes& paddedOwner, const Bytes& paddedUser)
{
    // The owner password only makes the key; what gets encrypted is the user password. Whoever
    // knows the owner password can therefore recover the user password from the entry.
    return Rc4Rounds(Md5Fifty(paddedOwner), paddedUser);
}

Bytes FileKeyR4(const Bytes& paddedUser, const Bytes& ownerEntry, int32_t permissions, const Bytes& firstId)
{
    // The signed value is taken by its bit pattern: -4 becomes FC FF FF FF.
    const Bytes p = LittleEndian(static_cast<uint32_t>(permissions), 4);
    Bytes key = Md5Fifty(Concat({&paddedUser, &ownerEntry, &p, &firstId}));
    key.resize(16);
    return key;
}

Bytes UserHashR4(const Bytes& fileKey, const Bytes& firstId)
{
    const Bytes padding(kPasswordPadding, kPasswordPadding + 32);
    // The password enters only through the file key, so comparing this hash tests the key itself.
    // The result has 16 bytes, the size of the MD5 digest.
    return Rc4Rounds(fileKey, Digest(Fetched().md5, Concat({&padding, &firstId})));
}

Bytes HashR6(const Bytes& password, const Bytes& salt, const Bytes& userEntry)
{
    const Algorithms& algorithms = Fetched();
    Bytes k = Digest(algorithms.sha256, Concat({&password, &salt, &userEntry}));
    const Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes k1;
    Bytes e;
    for (unsigned round = 1;; ++round) {
        const Bytes block = Concat({&password, &k, &userEntry});
        k1.clear();
        // Repeating the block 64 times makes the length a multiple of 16 whatever the password's
        // size, so the encryption below needs neither padding nor a final step.
        for (int i = 0; i < 64; ++i)
            k1.insert(k1.end(), block.begin(), block.end());
        e.resize(k1.size());
        int moved = 0;
        // The first 16 bytes of the current hash are the key and the next 16 the vector; even the
        // shortest digest used here, SHA-256, supplies both.
        if (!ctx || EVP_EncryptInit_ex2(ctx.get(), algorithms.aes128, k.data(), k.data() + 16, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
            EVP_EncryptUpdate(ctx.get(), e.data(), &moved, k1.data(), static_cast<int>(k1.size())) != 1 ||
            static_cast<size_t>(moved) != k1.size())
            CryptoFailure("AES encryption failed");
        // The first 16 bytes are meant as one big number modulo 3. Since 256 leaves remainder 1
        // when divided by 3, the sum of the bytes has the same remainder.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += e[static_cast<size_t>(i)];
        const EVP_MD* next = sum % 3 == 0 ? algorithms.sha256 : sum % 3 == 1 ? algorithms.sha384 : algorithms.sha512;
        k = Digest(next, e);
        // At least 64 rounds run. In round 64 a last byte of up to 32 ends the loop, while 40
        // would do so only from round 72 on. A byte is at most 255, so round 287 is the latest
        // possible end.
        if (round >= 64 && e.back() <= round - 32)
            break;
    }
    // The last digest may have 48 or 64 bytes; only the first 32 count.
    k.resize(32);
    return k;
}

AesDecrypted AesCbcDecrypt(const Bytes& key, const unsigned char* stored, size_t length)
{
    if (length == 16)
        return AesDecrypted{Bytes(), true};
    if (length < 32)
        return AesDecrypted{};
    // Leaves out the vector and rounds down: 50 stored bytes give 32 to decrypt, and the last 2
    // are ignored.
    const size_t blocks = (length - 16) / 16 * 16;
    const Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = key.size() == 16 ? Fetched().aes128 : Fetched().aes256;
    AesDecrypted result;
    result.plain.resize(blocks + 16);
    int moved = 0;
    int finalMoved = 0;
    // OpenSSL's own padding check is off, because it would fail on damaged padding and the
    // decrypted bytes would be lost.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), stored) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), result.plain.data(), &moved, stored + 16, static_cast<int>(blocks)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), result.plain.data() + moved, &finalMoved) != 1)
        CryptoFailure("AES decryption failed");
    Bytes& plain = result.plain;
    plain.resize(static_cast<size_t>(moved + finalMoved));
    const size_t padding = plain.empty() ? 0 : plain.back();
    // A last byte of 4 needs the last four bytes all to be 4. Data with a partial block at its end
    // never counts as padded, and whatever fails here keeps all its decrypted bytes.
    result.padded = length % 16 == 0 && padding >= 1 && padding <= 16 && padding <= plain.size() &&
                    std::all_of(plain.end() - static_cast<long>(padding), plain.end(),
                                [padding](unsigned char byte) { return byte == padding; });
    if (result.padded)
        plain.resize(plain.size() - padding);
    return result;
}

bool IsAes(const PdfEncrypt& handler)
{
    const auto algorithm = handler.GetEncryptAlgorithm();
    return algorithm == PdfEncrypt::ePdfEncryptAlgorithm_AESV2 || algorithm == PdfEncrypt::ePdfEncryptAlgorithm_AESV3 ||
           algorithm == PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6;
}

Bytes ObjectKey(const Bytes& fileKey, const PdfReference& reference, int revision, bool aes)
{
    if (revision >= 5)
        return fileKey;
    Bytes input = fileKey;
    // Only the low three bytes of the object number and two of the generation enter the hash, in
    // this order; any other order gives a different key.
    const Bytes number = LittleEndian(reference.ObjectNumber(), 3);
    const Bytes generation = LittleEndian(reference.GenerationNumber(), 2);
    input.insert(input.end(), number.begin(), number.end());
    input.insert(input.end(), generation.begin(), generation.end());
    if (aes)
        input.insert(input.end(), {'s', 'A', 'l', 'T'});
    Bytes key = Digest(Fetched().md5, input);
    // A 5-byte file key gives a 10-byte object key, while a 16-byte one would give 21 and is held
    // to the 16 that MD5 delivers.
    key.resize(std::min<size_t>(fileKey.size() + 5, 16));
    return key;
}

} // namespace heslovna::standard_cipher
