#include "StandardEncryption.h"

#include "ExactString.h"
#include "SecureRandom.h"
#include "StandardCipher.h"

#include <openssl/evp.h>
#include <stringprep.h>
#include <idn-free.h>

#include <array>
#include <cstring>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace standard_security {
namespace {

using namespace standard_cipher;

constexpr pdf_long kIvLength = 16;
// Reserved bits of /P that must be set; all permission bits clear.
constexpr pdf_int32 kReservedPermissionBits = static_cast<pdf_int32>(0xFFFFF0C0u);

const unsigned char kPasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                            0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                            0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

Bytes Random(size_t length)
{
    Bytes bytes(length);
    FillSecureRandom(bytes.data(), bytes.size());
    return bytes;
}

Bytes Concat(std::initializer_list<const Bytes*> parts)
{
    Bytes out;
    for (const Bytes* part : parts)
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

// RC4 is needed only to compute the AES-128 handler's /O and /U entries;
// it is small enough to keep here rather than depend on OpenSSL's legacy
// provider for writing.
Bytes Rc4(const Bytes& key, const Bytes& data)
{
    std::array<unsigned char, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[static_cast<size_t>(i) % key.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    Bytes out(data.size());
    for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = data[n] ^ s[(s[i] + s[j]) & 0xFF];
    }
    return out;
}

Bytes PadPassword(const std::string& password)
{
    Bytes padded(password.begin(), password.begin() + static_cast<long>(std::min<size_t>(password.size(), 32)));
    padded.insert(padded.end(), kPasswordPadding, kPasswordPadding + (32 - padded.size()));
    return padded;
}

// Revision 6 password hash (ISO 32000-2, 7.6.4.3.4, algorithm 2.B).
Bytes HashR6(const Bytes& password, const Bytes& salt, const Bytes& userKey)
{
    const Algorithms& algorithms = Fetched();
    Bytes k = Digest(algorithms.sha256, Concat({&password, &salt, &userKey}));
    using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
    const Context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes k1;
    Bytes e;
    for (unsigned round = 1;; ++round) {
        const Bytes block = Concat({&password, &k, &userKey});
        k1.clear();
        for (int i = 0; i < 64; ++i)
            k1.insert(k1.end(), block.begin(), block.end());
        e.resize(k1.size());
        int moved = 0;
        if (!ctx || EVP_EncryptInit_ex2(ctx.get(), algorithms.aes128, k.data(), k.data() + 16, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
            EVP_EncryptUpdate(ctx.get(), e.data(), &moved, k1.data(), static_cast<int>(k1.size())) != 1 ||
            static_cast<size_t>(moved) != k1.size())
            CryptoFailure("AES encryption failed");
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += e[static_cast<size_t>(i)];
        const EVP_MD* next = sum % 3 == 0 ? algorithms.sha256 : sum % 3 == 1 ? algorithms.sha384 : algorithms.sha512;
        k = Digest(next, e);
        if (round >= 64 && e.back() <= round - 32)
            break;
    }
    k.resize(32);
    return k;
}

class SecureStandardHandler : public PdfEncrypt
{
public:
    SecureStandardHandler(std::string user, std::string owner, int permissions, Strength strength)
    {
        m_userPass = std::move(user);
        m_ownerPass = std::move(owner);
        const bool aes256 = strength == Strength::Aes256;
        m_eAlgorithm = aes256 ? ePdfEncryptAlgorithm_AESV3R6 : ePdfEncryptAlgorithm_AESV2;
        m_rValue = aes256 ? 6 : 4;
        m_eKeyLength = aes256 ? ePdfKeyLength_256 : ePdfKeyLength_128;
        m_keyLength = aes256 ? 32 : 16;
        m_pValue = kReservedPermissionBits | permissions;
        // ISO 32000-2 deprecates bit 10 (extraction for accessibility) and
        // has writers set it; qpdf writes -3392 for "nothing granted".
        if (aes256)
            m_pValue |= ePdfPermissions_Accessible;
        m_bEncryptMetadata = true;
    }

    void GenerateEncryptionKey(const PdfString& documentId) override
    {
        m_documentId.assign(documentId.GetString(), documentId.GetLength());
        if (m_rValue == 6)
            GenerateAes256Entries();
        else
            GenerateAes128Entries();
    }

    void CreateEncryptionDictionary(PdfDictionary& dictionary) const override
    {
        const bool aes256 = m_rValue == 6;
        PdfDictionary filter;
        filter.AddKey(PdfName("CFM"), PdfName(aes256 ? "AESV3" : "AESV2"));
        filter.AddKey(PdfName("AuthEvent"), PdfName("DocOpen"));
        filter.AddKey(PdfName("Length"), static_cast<pdf_int64>(m_keyLength));
        PdfDictionary filters;
        filters.AddKey(PdfName("StdCF"), filter);

        dictionary.AddKey(PdfName("Filter"), PdfName("Standard"));
        dictionary.AddKey(PdfName("V"), static_cast<pdf_int64>(aes256 ? 5 : 4));
        dictionary.AddKey(PdfName("R"), static_cast<pdf_int64>(m_rValue));
        dictionary.AddKey(PdfName("Length"), static_cast<pdf_int64>(m_keyLength * 8));
        dictionary.AddKey(PdfName("CF"), filters);
        dictionary.AddKey(PdfName("StmF"), PdfName("StdCF"));
        dictionary.AddKey(PdfName("StrF"), PdfName("StdCF"));
        const int entryLength = aes256 ? 48 : 32;
        dictionary.AddKey(PdfName("O"), HexString(m_oValue, entryLength));
        dictionary.AddKey(PdfName("U"), HexString(m_uValue, entryLength));
        if (aes256) {
            dictionary.AddKey(PdfName("OE"), HexString(m_oeValue, 32));
            dictionary.AddKey(PdfName("UE"), HexString(m_ueValue, 32));
            dictionary.AddKey(PdfName("Perms"), HexString(m_permsValue, 16));
        }
        dictionary.AddKey(PdfName("P"), static_cast<pdf_int64>(m_pValue));
    }

    PdfOutputStream* CreateEncryptionOutputStream(PdfOutputStream*) override
    {
        PODOFO_RAISE_ERROR_INFO(ePdfError_InternalLogic, "streamed encryption is not used");
    }

    PdfInputStream* CreateEncryptionInputStream(PdfInputStream*) override
    {
        PODOFO_RAISE_ERROR_INFO(ePdfError_InternalLogic, "this handler only writes");
    }

    bool Authenticate(const std::string&, const PdfString&) override { return false; }

    void Encrypt(const unsigned char* in, pdf_long inLength, unsigned char* out, pdf_long outLength) const override
    {
        const Bytes key = ObjectKey();
        // PoDoFo wraps an encrypted string in a PdfString, which takes a
        // leading FF FE for a UTF-16LE byte order mark and swaps the bytes.
        // An IV never starts so, which costs nothing of its unpredictability.
        Bytes iv = Random(kIvLength);
        while (iv[0] == 0xFF && iv[1] == 0xFE)
            iv = Random(kIvLength);
        const Bytes cipher = AesCbcEncrypt(key.data(), key.size(), iv.data(), in, static_cast<size_t>(inLength), true);
        if (static_cast<pdf_long>(cipher.size()) + kIvLength != outLength)
            CryptoFailure("unexpected AES output length");
        std::memcpy(out, iv.data(), kIvLength);
        std::memcpy(out + kIvLength, cipher.data(), cipher.size());
    }

    void Decrypt(const unsigned char*, pdf_long, unsigned char*, pdf_long&) const override
    {
        PODOFO_RAISE_ERROR_INFO(ePdfError_InternalLogic, "this handler only writes");
    }

    pdf_long CalculateStreamLength(pdf_long length) const override
    {
        return kIvLength + (length / 16 + 1) * 16;
    }

    pdf_long CalculateStreamOffset() const override { return kIvLength; }

private:
    static PdfString HexString(const unsigned char* bytes, int length)
    {
        return exact_string::ForWriting(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
    }

    Bytes ObjectKey() const
    {
        return standard_cipher::ObjectKey(Bytes(m_encryptionKey, m_encryptionKey + m_keyLength), m_curReference, m_rValue,
                                          true);
    }

    // ISO 32000-1 algorithms 3 (O), 2 (file key) and 5 (U).
    void GenerateAes128Entries()
    {
        const Bytes user = PadPassword(m_userPass);
        const Bytes owner = PadPassword(m_ownerPass.empty() ? m_userPass : m_ownerPass);

        Bytes ownerKey = Digest(Fetched().md5, owner);
        for (int i = 0; i < 50; ++i)
            ownerKey = Digest(Fetched().md5, ownerKey);
        Bytes o = user;
        for (int i = 0; i < 20; ++i) {
            Bytes roundKey = ownerKey;
            for (unsigned char& byte : roundKey)
                byte ^= static_cast<unsigned char>(i);
            o = Rc4(roundKey, o);
        }
        std::memcpy(m_oValue, o.data(), 32);

        const Bytes permissions = LittleEndian(static_cast<uint32_t>(m_pValue), 4);
        const Bytes id(m_documentId.begin(), m_documentId.end());
        Bytes key = Digest(Fetched().md5, Concat({&user, &o, &permissions, &id}));
        for (int i = 0; i < 50; ++i)
            key = Digest(Fetched().md5, key);
        std::memcpy(m_encryptionKey, key.data(), 16);

        const Bytes padding(kPasswordPadding, kPasswordPadding + 32);
        Bytes u = Digest(Fetched().md5, Concat({&padding, &id}));
        for (int i = 0; i < 20; ++i) {
            Bytes roundKey = key;
            for (unsigned char& byte : roundKey)
                byte ^= static_cast<unsigned char>(i);
            u = Rc4(roundKey, u);
        }
        const Bytes filler = Random(16);
        std::memcpy(m_uValue, u.data(), 16);
        std::memcpy(m_uValue + 16, filler.data(), 16);
    }

    // U/O = hash(password, validation salt [, U]) + validation salt + key
    // salt; UE/OE = the file key wrapped with hash(password, key salt [, U]).
    static void MakePasswordEntries(const Bytes& password, const Bytes& userEntry, const Bytes& fileKey,
                                    unsigned char entry[48], unsigned char wrappedKey[32])
    {
        const Bytes salts = Random(16);
        const Bytes validationSalt(salts.begin(), salts.begin() + 8);
        const Bytes keySalt(salts.begin() + 8, salts.end());
        const Bytes hash = HashR6(password, validationSalt, userEntry);
        std::memcpy(entry, hash.data(), 32);
        std::memcpy(entry + 32, salts.data(), 16);
        const Bytes wrap = HashR6(password, keySalt, userEntry);
        const Bytes zeroIv(16, 0);
        const Bytes wrapped = AesCbcEncrypt(wrap.data(), 32, zeroIv.data(), fileKey.data(), 32, false);
        std::memcpy(wrappedKey, wrapped.data(), 32);
    }

    // ISO 32000-2 algorithms 8 (U, UE), 9 (O, OE) and 10 (Perms).
    void GenerateAes256Entries()
    {
        const Bytes user(m_userPass.begin(), m_userPass.end());
        const Bytes owner(m_ownerPass.begin(), m_ownerPass.end());
        const Bytes fileKey = Random(32);
        std::memcpy(m_encryptionKey, fileKey.data(), 32);
        const Bytes none;

        const Bytes zeroIv(16, 0);
        MakePasswordEntries(user, none, fileKey, m_uValue, m_ueValue);
        const Bytes u(m_uValue, m_uValue + 48);
        MakePasswordEntries(owner, u, fileKey, m_oValue, m_oeValue);

        Bytes perms = LittleEndian(static_cast<uint32_t>(m_pValue), 4);
        perms.insert(perms.end(), {0xFF, 0xFF, 0xFF, 0xFF});
        perms.push_back(m_bEncryptMetadata ? 'T' : 'F');
        perms.insert(perms.end(), {'a', 'd', 'b'});
        const Bytes tail = Random(4);
        perms.insert(perms.end(), tail.begin(), tail.end());
        const Bytes encryptedPerms = AesCbcEncrypt(fileKey.data(), 32, zeroIv.data(), perms.data(), 16, false);
        std::memcpy(m_permsValue, encryptedPerms.data(), 16);
    }

    unsigned char m_ueValue[32] = {};
    unsigned char m_oeValue[32] = {};
    unsigned char m_permsValue[16] = {};
};

} // namespace

std::optional<std::string> PrepareAes256Password(const std::string& utf8Password)
{
    char* prepared = nullptr;
    if (stringprep_profile(utf8Password.c_str(), &prepared, "SASLprep", STRINGPREP_NO_UNASSIGNED) != STRINGPREP_OK)
        return std::nullopt;
    std::string result(prepared);
    idn_free(prepared);
    if (result.size() > 127)
        result.resize(127);
    return result;
}

std::unique_ptr<PdfEncrypt> Create(const std::string& userPassword, const std::string& ownerPassword,
                                   int permissions, Strength strength)
{
    return std::make_unique<SecureStandardHandler>(userPassword, ownerPassword, permissions, strength);
}

} // namespace standard_security

} // namespace heslovna
