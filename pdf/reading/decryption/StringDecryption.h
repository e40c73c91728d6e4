// Strings decrypted by the crypt filter the encryption dictionary declares
// for strings (/StrF), by our own cipher. PoDoFo 0.9.8 decrypts strings
// with the method of the streams' filter (/StmF), leaves the AES-256
// padding on them, and drops a whole object for one AES string that does
// not decrypt; handed to its tokenizer instead of its own handler, this
// decrypts each string's bytes before PoDoFo makes a string of them.
#pragma once

#include "security/StandardCipher.h"

#include <podofo/podofo.h>

#include <optional>

namespace heslovna {

enum class CryptMethod
{
    Rc4,
    Aes, // AESV2 or AESV3: the key's length tells them apart
};

// The method of the crypt filter `filterName` names in the dictionary's
// /CF; nothing for Identity or a filter that is not declared.
std::optional<CryptMethod> FilterMethod(const PoDoFo::PdfDictionary& encryption, const PoDoFo::PdfName& filterName);

// Only decrypts strings; whatever else a security handler does throws.
class StringDecryption final : public PoDoFo::PdfEncrypt
{
public:
    // With the file key `handler` has authenticated.
    StringDecryption(const PoDoFo::PdfEncrypt& handler, CryptMethod method);

    // Decrypts every string in `value`, read as stored, for the indirect
    // object `owner` (for values PoDoFo's parser read as stored).
    void DecryptBelow(PoDoFo::PdfObject& value, const PoDoFo::PdfReference& owner, int depth = 0) const;

    // Whether AES data stored as `stored` in object `owner` ends in valid
    // padding: with a wrong key one string in 256 does.
    bool PaddedAfterDecryption(const std::string& stored, const PoDoFo::PdfReference& owner) const;

    // The plain bytes of a string stored as `stored` in object `owner`.
    std::string Decrypted(const std::string& stored, const PoDoFo::PdfReference& owner) const;

    // For the tokenizer: the string of the current reference. AES data
    // whose padding is damaged keeps what decrypts of it: damage to that
    // value alone.
    void Decrypt(const unsigned char* in, PoDoFo::pdf_long inLength, unsigned char* out,
                 PoDoFo::pdf_long& outLength) const override;
    PoDoFo::pdf_long CalculateStreamOffset() const override;

    void GenerateEncryptionKey(const PoDoFo::PdfString&) override;
    void CreateEncryptionDictionary(PoDoFo::PdfDictionary&) const override;
    PoDoFo::PdfOutputStream* CreateEncryptionOutputStream(PoDoFo::PdfOutputStream*) override;
    PoDoFo::PdfInputStream* CreateEncryptionInputStream(PoDoFo::PdfInputStream*) override;
    bool Authenticate(const std::string&, const PoDoFo::PdfString&) override;
    void Encrypt(const unsigned char*, PoDoFo::pdf_long, unsigned char*, PoDoFo::pdf_long) const override;
    PoDoFo::pdf_long CalculateStreamLength(PoDoFo::pdf_long length) const override;

    // Of the AES strings decrypted so far, how many ended in valid padding:
    // with the right key nearly all do, whatever else the damage.
    struct Tally
    {
        size_t strings = 0;
        size_t unpadded = 0;
    };
    Tally AesTally() const { return m_tally; }

private:
    standard_cipher::Bytes Plain(const unsigned char* stored, size_t length, const PoDoFo::PdfReference& owner) const;

    standard_cipher::Bytes m_fileKey;
    CryptMethod m_method;
    mutable Tally m_tally;
};

} // namespace heslovna
