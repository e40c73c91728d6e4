/*
 * Makes the keys and dictionary entries that protect a PDF with passwords, and encrypts its
 * strings. Create() fixes the scheme, but no key exists until GenerateEncryptionKey() runs;
 * CreateEncryptionDictionary(), Encrypt() and Keys() read the members it fills, so they must come
 * after it. Encrypt() also depends on the object reference last set in the PoDoFo base class, from
 * which revision 4 derives a key for each object. Decryption and PoDoFo's streaming interface are
 * refused with an exception.
 */
#include "StandardEncryption.h"

#include "ExactString.h"
#include "RandomPool.h"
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

Bytes Random(size_t length)
{
    Bytes bytes(length);
    FillSecureRandom(bytes.data(), bytes.size());
    return bytes;
}

class SecureStandardHandler : public PdfEncrypt
{
public:
    SecureStandardHandler(std::string user, std::string owner, int permissions, Strength strength)
    {
        // The base class's own fields are filled, so that its accessors, such as GetRevision(),
        // report the chosen scheme.
        m_userPass = std::move(user);
        m_ownerPass = std::move(owner);
        const bool aes256 = strength == Strength::Aes256;
        m_eAlgorithm = aes256 ? ePdfEncryptAlgorithm_AESV3R6 : ePdfEncryptAlgorithm_AESV2;
        m_rValue = aes256 ? 6 : 4;
        m_eKeyLength = aes256 ? ePdfKeyLength_256 : ePdfKeyLength_128;
        m_keyLength = aes256 ? 32 : 16;
        // With nothing granted this gives -3904; for AES-256 the accessibility bit below adds 512,
        // which makes -3392.
        m_pValue = kReservedPermissionBits | permissions;
        // ISO 32000-2 deprecates bit 10 (extraction for accessibility) and
        // has writers set it; qpdf writes -3392 for "nothing granted".
        if (aes256)
            m_pValue |= ePdfPermissions_Accessible;
        // Goes into /Perms as 'T'. CreateEncryptionDictionary() writes no /EncryptMetadata, whose
        // default is true, so the two agree.
        m_bEncryptMetadata = true;
    }

    void GenerateEncryptionKey(const PdfString& documentId) override
    {
        // Copied with its length because an identifier is binary and may hold zero bytes. Only the
        // AES-128 entries are computed from it.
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
        // The crypt filter counts the key length in bytes (16 or 32), while /Length of the
        // encryption dictionary below counts it in bits (128 or 256).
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
        // Revision 6 entries are a 32-byte hash and two 8-byte salts, 48 bytes together; revision
        // 4 entries are 32 bytes.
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

    // Writes the initialisation vector and then the padded ciphertext to `out`. The caller sizes
    // `out` with CalculateStreamLength() and sets the current reference beforehand, since the key
    // may depend on it.
    void Encrypt(const unsigned char* in, pdf_long inLength, unsigned char* out, pdf_long outLength) const override
    {
        const Bytes key = ObjectKey();
        // PoDoFo wraps an encrypted string in a PdfString, which takes a
        // leading FF FE for a UTF-16LE byte order mark and swaps the bytes.
        // An IV never starts so, which costs nothing of its unpredictability.
        do
            m_stringIvs.Fill(out, kIvLength);
        while (out[0] == 0xFF && out[1] == 0xFE);
        if (CalculateStreamLength(inLength) != outLength)
            CryptoFailure("unexpected AES output length");
        const auto length = static_cast<size_t>(inLength);
        // The first 16 bytes of `out` are both the vector used here and the start of the result,
        // so the ciphertext goes behind them.
        AesCbcEncryptInto(key.data(), key.size(), out, in, length, true, out + kIvLength);
        // Decrypted back at once, while the plain text is at hand: what is
        // written must give exactly it to a reader with the key.
        if (!AesCbcDecryptsTo(key.data(), key.size(), out, static_cast<size_t>(outLength), in, length))
            CryptoFailure("encrypted data does not decrypt back");
    }

    void Decrypt(const unsigned char*, pdf_long, unsigned char*, pdf_long&) const override
    {
        PODOFO_RAISE_ERROR_INFO(ePdfError_InternalLogic, "this handler only writes");
    }

    pdf_long CalculateStreamLength(pdf_long length) const override
    {
        // PKCS#7 adds at least one byte, so whole blocks gain a further block: 15 bytes become 16
        // + 16 = 32, 16 bytes become 16 + 32 = 48, and an empty string still takes 32.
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
        // Revision 6 uses the file key as it is. Revision 4 mixes in m_curReference, so a
        // reference left from another object would give a key no reader derives for this one.
        return standard_cipher::ObjectKey(Bytes(m_encryptionKey, m_encryptionKey + m_keyLength), m_curReference, m_rValue,
                                          true);
    }

    // ISO 32000-1 algorithms 3 (O), 2 (file key) and 5 (U).
    void GenerateAes128Entries()
    {
        const Bytes user = PadPassword(m_userPass);
        // Without an owner password the user password takes its place, as algorithm 3 asks.
        const Bytes owner = PadPassword(m_ownerPass.empty() ? m_userPass : m_ownerPass);
        // The order matters: the file key is hashed from /O, and /U is computed from the file key.
        const Bytes o = OwnerEntryR4(owner, user);
        std::memcpy(m_oValue, o.data(), 32);
        const Bytes id(m_documentId.begin(), m_documentId.end());
        const Bytes key = FileKeyR4(user, o, m_pValue, id);
        std::memcpy(m_encryptionKey, key.data(), 16);
        const Bytes u = UserHashR4(key, id);
        // Readers compare only the first 16 bytes of a revision 4 /U; the rest is arbitrary filler
        // up to 32.
        const Bytes filler = Random(16);
        std::memcpy(m_uValue, u.data(), 16);
        std::memcpy(m_uValue + 16, filler.data(), 16);
    }

    // U/O = hash(password, validation salt [, U]) + validation salt + key
    // salt; UE/OE = the file key wrapped with hash(password, key salt [, U]).
    // Returns the key that wraps the file key in the wrapped entry.
    static Bytes MakePasswordEntries(const Bytes& password, const Bytes& userEntry, const Bytes& fileKey,
                                     unsigned char entry[48], unsigned char wrappedKey[32])
    {
        // The first eight bytes salt the hash that checks the password, the last eight the hash
        // that wraps the file key. Both are stored in bytes 32 to 47 of the entry, where a reader
        // finds them again.
        const Bytes salts = Random(16);
        const Bytes validationSalt(salts.begin(), salts.begin() + 8);
        const Bytes keySalt(salts.begin() + 8, salts.end());
        const Bytes hash = HashR6(password, validationSalt, userEntry);
        std::memcpy(entry, hash.data(), 32);
        std::memcpy(entry + 32, salts.data(), 16);
        Bytes wrap = HashR6(password, keySalt, userEntry);
        // The format prescribes a zero vector and no padding here. The file key is two whole
        // blocks, so the result is exactly 32 bytes, and the random key salt gives a new wrapping
        // key each time.
        const Bytes zeroIv(16, 0);
        const Bytes wrapped = AesCbcEncrypt(wrap.data(), 32, zeroIv.data(), fileKey.data(), 32, false);
        std::memcpy(wrappedKey, wrapped.data(), 32);
        return wrap;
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
        // The user entries come first because the owner's hashes cover the finished 48 bytes of
        // /U. Both calls wrap the same file key, so either password opens the document.
        m_userWrapKey = MakePasswordEntries(user, none, fileKey, m_uValue, m_ueValue);
        const Bytes u(m_uValue, m_uValue + 48);
        MakePasswordEntries(owner, u, fileKey, m_oValue, m_oeValue);

        // One 16-byte block: 4 bytes of permissions, 4 of FF, the metadata flag, "adb" and 4
        // random bytes. Permissions of -3392 (FFFFF2C0) begin it as C0 F2 FF FF.
        Bytes perms = LittleEndian(static_cast<uint32_t>(m_pValue), 4);
        perms.insert(perms.end(), {0xFF, 0xFF, 0xFF, 0xFF});
        perms.push_back(m_bEncryptMetadata ? 'T' : 'F');
        perms.insert(perms.end(), {'a', 'd', 'b'});
        const Bytes tail = Random(4);
        perms.insert(perms.end(), tail.begin(), tail.end());
        // The standard asks for ECB here; for a single block, CBC with a zero vector gives the
        // same result.
        const Bytes encryptedPerms = AesCbcEncrypt(fileKey.data(), 32, zeroIv.data(), perms.data(), 16, false);
        std::memcpy(m_permsValue, encryptedPerms.data(), 16);
    }

public:
    HandlerKeys Keys() const
    {
        return HandlerKeys{Bytes(m_encryptionKey, m_encryptionKey + m_keyLength), m_userWrapKey};
    }

private:
    // Stays empty for AES-128, which wraps no key.
    Bytes m_userWrapKey;
    unsigned char m_ueValue[32] = {};
    unsigned char m_oeValue[32] = {};
    unsigned char m_permsValue[16] = {};
    mutable RandomPool m_stringIvs; // Encrypt() is const in PoDoFo's interface
};

} // namespace

std::optional<std::string> PrepareAes256Password(const std::string& utf8Password)
{
    char* prepared = nullptr;
    // The flag makes SASLprep refuse code points its Unicode tables leave unassigned, which
    // another version of the tables might map differently.
    if (stringprep_profile(utf8Password.c_str(), &prepared, "SASLprep", STRINGPREP_NO_UNASSIGNED) != STRINGPREP_OK)
        return std::nullopt;
    std::string result(prepared);
    // The library allocated the buffer, so it must also free it, after the copy is made.
    idn_free(prepared);
    if (result.size() > 127)
        result.resize(127);
    return result;
}

std::optional<HandlerKeys> KeysOf(const PdfEncrypt& handler)
{
    // The cast gives null for any other handler type, so foreign handlers yield nothing instead of
    // wrong keys.
    if (const auto* ours = dynamic_cast<const SecureStandardHandler*>(&handler))
        return ours->Keys();
    return std::nullopt;
}

std::unique_ptr<PdfEncrypt> Create(const std::string& userPassword, const std::string& ownerPassword,
                                   int permissions, Strength strength)
{
    return std::make_unique<SecureStandardHandler>(userPassword, ownerPassword, permissions, strength);
}

} // namespace standard_security

} // namespace heslovna
