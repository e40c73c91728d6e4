#include "StandardCipher.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace heslovna::standard_cipher {

using namespace PoDoFo;

namespace {

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

Bytes LittleEndian(uint32_t value, size_t bytes)
{
    Bytes out(bytes);
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
    return out;
}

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

Bytes AesCbcEncrypt(const unsigned char* key, size_t keyLength, const unsigned char* iv, const unsigned char* in,
                    size_t length, bool pad)
{
    const Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = keyLength == 16 ? Fetched().aes128 : Fetched().aes256;
    Bytes out(length + 16);
    int moved = 0;
    int finalMoved = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &moved, in, static_cast<int>(length)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + moved, &finalMoved) != 1)
        CryptoFailure("AES encryption failed");
    out.resize(static_cast<size_t>(moved + finalMoved));
    return out;
}

AesDecrypted AesCbcDecrypt(const Bytes& key, const unsigned char* stored, size_t length)
{
    if (length == 16)
        return AesDecrypted{Bytes(), true};
    if (length < 32)
        return AesDecrypted{};
    const size_t blocks = (length - 16) / 16 * 16;
    const Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = key.size() == 16 ? Fetched().aes128 : Fetched().aes256;
    AesDecrypted result;
    result.plain.resize(blocks + 16);
    int moved = 0;
    int finalMoved = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), stored) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), result.plain.data(), &moved, stored + 16, static_cast<int>(blocks)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), result.plain.data() + moved, &finalMoved) != 1)
        CryptoFailure("AES decryption failed");
    Bytes& plain = result.plain;
    plain.resize(static_cast<size_t>(moved + finalMoved));
    const size_t padding = plain.empty() ? 0 : plain.back();
    result.padded = length % 16 == 0 && padding >= 1 && padding <= 16 && padding <= plain.size() &&
                    std::all_of(plain.end() - static_cast<long>(padding), plain.end(),
                                [padding](unsigned char byte) { return byte == padding; });
    if (result.padded)
        plain.resize(plain.size() - padding);
    return result;
}

Bytes ObjectKey(const Bytes& fileKey, const PdfReference& reference, int revision, bool aes)
{
    if (revision >= 5)
        return fileKey;
    Bytes input = fileKey;
    const Bytes number = LittleEndian(reference.ObjectNumber(), 3);
    const Bytes generation = LittleEndian(reference.GenerationNumber(), 2);
    input.insert(input.end(), number.begin(), number.end());
    input.insert(input.end(), generation.begin(), generation.end());
    if (aes)
        input.insert(input.end(), {'s', 'A', 'l', 'T'});
    Bytes key = Digest(Fetched().md5, input);
    key.resize(std::min<size_t>(fileKey.size() + 5, 16));
    return key;
}

} // namespace heslovna::standard_cipher
