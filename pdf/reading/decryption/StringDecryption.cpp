/*
 * Decrypts PDF strings with a file key copied from an authenticated handler and a method, RC4 or
 * AES, of the kind FilterMethod reads from the encryption dictionary. Bytes from the tokenizer
 * come in through Decrypt, a parsed value through DecryptBelow and a single string through
 * Decrypted. These three meet in Plain, which derives the owning object's key and, for AES, keeps
 * the tally of broken padding. Decrypt takes the owner from the current reference, which must
 * therefore be set before each object's strings; the other entry points are given it.
 */
#include "StringDecryption.h"

#include "reading/PreflightScan.h"
#include "security/ExactString.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace heslovna {

using namespace PoDoFo;

std::optional<CryptMethod> FilterMethod(const PdfDictionary& encryption, const PdfName& filterName)
{
    const PdfObject* filters = encryption.GetKey(PdfName("CF"));
    const PdfObject* filter = filters && filters->IsDictionary() ? filters->GetDictionary().GetKey(filterName) : nullptr;
    const PdfObject* method = filter && filter->IsDictionary() ? filter->GetDictionary().GetKey(PdfName("CFM")) : nullptr;
    // A missing entry or one of another type at any level arrives here as null, so one test covers
    // the whole chain.
    if (!method || !method->IsName())
        return std::nullopt;
    if (method->GetName() == PdfName("V2"))
        return CryptMethod::Rc4;
    if (method->GetName() == PdfName("AESV2") || method->GetName() == PdfName("AESV3"))
        return CryptMethod::Aes;
    return std::nullopt;
}

// The key length is in bits: 256 gives 32 bytes. The key is copied, so this object does not depend
// on the handler's buffer afterwards.
StringDecryption::StringDecryption(const PdfEncrypt& handler, CryptMethod method)
    : m_fileKey(handler.GetEncryptionKey(), handler.GetEncryptionKey() + handler.GetKeyLength() / 8), m_method(method)
{
    // ObjectKey needs the revision: from 5 on it uses the file key unchanged.
    m_rValue = handler.GetRevision();
}

standard_cipher::Bytes StringDecryption::Plain(const unsigned char* stored, size_t length, const PdfReference& owner) const
{
    const standard_cipher::Bytes key =
        standard_cipher::ObjectKey(m_fileKey, owner, m_rValue, m_method == CryptMethod::Aes);
    // RC4 has no padding to judge a key by, so these strings stay out of the tally.
    if (m_method == CryptMethod::Rc4)
        return standard_cipher::Rc4(key, standard_cipher::Bytes(stored, stored + length));
    standard_cipher::AesDecrypted decrypted = standard_cipher::AesCbcDecrypt(key, stored, length);
    // An empty string (some producers write one as it is) or only a vector
    // says nothing of the key.
    if (length > 16) {
        // Data of 17 to 31 bytes counts too, as unpadded: it holds a vector but no whole block.
        ++m_tally.strings;
        m_tally.unpadded += decrypted.padded ? 0 : 1;
    }
    return std::move(decrypted.plain);
}

// Goes past Plain on purpose-neutral ground: the tally stays as it was, and the data is taken as
// AES whatever method this object has.
bool StringDecryption::PaddedAfterDecryption(const std::string& stored, const PdfReference& owner) const
{
    const standard_cipher::Bytes key = standard_cipher::ObjectKey(m_fileKey, owner, m_rValue, true);
    return standard_cipher::AesCbcDecrypt(key, reinterpret_cast<const unsigned char*>(stored.data()), stored.size())
        .padded;
}

std::string StringDecryption::Decrypted(const std::string& stored, const PdfReference& owner) const
{
    const standard_cipher::Bytes plain =
        Plain(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), owner);
    return std::string(plain.begin(), plain.end());
}

void StringDecryption::Decrypt(const unsigned char* in, pdf_long inLength, unsigned char* out, pdf_long& outLength) const
{
    // A negative length is raised to 0 first; cast directly to size_t it would become a huge one.
    const standard_cipher::Bytes plain = Plain(in, static_cast<size_t>(std::max<pdf_long>(inLength, 0)), m_curReference);
    // PoDoFo has room for the stored length less the vector (rounded up to
    // a block); the plain text never needs more.
    if (!plain.empty()) // an empty vector's data() may be null
        std::memcpy(out, plain.data(), plain.size());
    outLength = static_cast<pdf_long>(plain.size());
}

pdf_long StringDecryption::CalculateStreamOffset() const
{
    return m_method == CryptMethod::Aes ? 16 : 0;
}

void StringDecryption::DecryptBelow(PdfObject& value, const PdfReference& owner, int depth) const
{
    // Bounds the recursion, so that a deeply nested value ends in an error instead of exhausting
    // the stack.
    if (depth > kMaxNesting)
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidDataType, "strings nested too deep to decrypt");
    if (value.IsString() || value.IsHexString()) {
        const PdfString& string = value.GetString();
        // AES data is whole blocks: two bytes short, it began FF FE.
        const size_t length = static_cast<size_t>(string.GetLength());
        // For example, 48 stored bytes beginning FF FE are kept as 46, and 46 % 16 is 14; passing
        // 48 as the expected length makes BytesOf swap the pairs back and restore the mark.
        const bool markTaken = m_method == CryptMethod::Aes && !string.IsUnicode() && length % 16 == 14;
        const std::string stored = exact_string::BytesOf(string, markTaken ? std::optional(length + 2) : std::nullopt);
        const standard_cipher::Bytes plain =
            Plain(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), owner);
        // Assigning through the base class replaces the value alone and leaves the rest of the
        // object as it is. A value must pass through here only once, or its plain text would be
        // decrypted again.
        static_cast<PdfVariant&>(value) =
            PdfVariant(PdfString(reinterpret_cast<const char*>(plain.data()), static_cast<pdf_long>(plain.size())));
    } else if (value.IsArray()) {
        for (PdfObject& item : value.GetArray())
            DecryptBelow(item, owner, depth + 1);
    } else if (value.IsDictionary()) {
        for (auto& entry : value.GetDictionary().GetKeys())
            DecryptBelow(*entry.second, owner, depth + 1);
    }
}

namespace {

// Being noreturn, it lets the overrides below that have a result type end without a return
// statement.
[[noreturn]] void OnlyForStrings()
{
    PODOFO_RAISE_ERROR_INFO(ePdfError_InternalLogic, "a string decryption is no security handler");
}

} // namespace

void StringDecryption::GenerateEncryptionKey(const PdfString&)
{
    OnlyForStrings();
}

void StringDecryption::CreateEncryptionDictionary(PdfDictionary&) const
{
    OnlyForStrings();
}

PdfOutputStream* StringDecryption::CreateEncryptionOutputStream(PdfOutputStream*)
{
    OnlyForStrings();
}

PdfInputStream* StringDecryption::CreateEncryptionInputStream(PdfInputStream*)
{
    OnlyForStrings();
}

bool StringDecryption::Authenticate(const std::string&, const PdfString&)
{
    OnlyForStrings();
}

void StringDecryption::Encrypt(const unsigned char*, pdf_long, unsigned char*, pdf_long) const
{
    OnlyForStrings();
}

pdf_long StringDecryption::CalculateStreamLength(pdf_long) const
{
    OnlyForStrings();
}

} // namespace heslovna
