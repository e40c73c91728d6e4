#include "DamagedStreamDecryption.h"

#include "DecryptedDocument.h"
#include "reading/ObjectLocator.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The key of one object: the file key itself for AES-256, else MD5 of the
// file key, the object's number and generation and "sAlT".
std::vector<unsigned char> ObjectKey(const PdfEncrypt& handler, const PdfReference& reference, bool aes256)
{
    const unsigned char* key = handler.GetEncryptionKey();
    const size_t length = static_cast<size_t>(handler.GetKeyLength() / 8);
    if (aes256)
        return std::vector<unsigned char>(key, key + 32);
    std::vector<unsigned char> input(key, key + length);
    const unsigned number = reference.ObjectNumber();
    const unsigned generation = reference.GenerationNumber();
    for (const unsigned value : {number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF, generation & 0xFF,
                                 (generation >> 8) & 0xFF})
        input.push_back(static_cast<unsigned char>(value));
    for (const char c : {'s', 'A', 'l', 'T'})
        input.push_back(static_cast<unsigned char>(c));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(input.data(), input.size(), digest, &digestLength, EVP_md5(), nullptr);
    return std::vector<unsigned char>(digest, digest + std::min<size_t>(length + 5, 16));
}

struct Decrypted
{
    std::string plain;
    bool padded = true; // the last block ended in valid padding
};

// AES-CBC over the whole blocks after the initialisation vector; valid
// padding is removed, and its absence reported: the stream was damaged, or
// never encrypted.
std::optional<Decrypted> DecryptBlocks(const std::string& stored, const std::vector<unsigned char>& key)
{
    if (stored.size() == 16)
        return Decrypted{}; // an empty stream: nothing but its initialisation vector
    if (stored.size() < 32)
        return Decrypted{std::string(), false};
    const size_t blocks = (stored.size() - 16) / 16 * 16;
    const CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    const auto* bytes = reinterpret_cast<const unsigned char*>(stored.data());
    if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr, key.data(), bytes) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    std::string plain(blocks + 16, '\0');
    int written = 0;
    int final = 0;
    if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written, bytes + 16,
                          static_cast<int>(blocks)) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &final) != 1)
        return std::nullopt;
    plain.resize(static_cast<size_t>(written + final));
    const size_t padding = plain.empty() ? 0 : static_cast<unsigned char>(plain.back());
    bool valid = padding >= 1 && padding <= 16 && padding <= plain.size() && stored.size() % 16 == 0;
    for (size_t i = plain.size() - (valid ? padding : 0); valid && i < plain.size(); ++i)
        valid = static_cast<unsigned char>(plain[i]) == padding;
    if (valid)
        plain.resize(plain.size() - padding);
    return Decrypted{std::move(plain), valid};
}

// The stream's bytes as stored, from right after its dictionary.
std::optional<std::string> StoredData(std::istream& view, PdfParserObject& object)
{
    PdfVecObjects scratch;
    const auto dictionary = ParseObjectAt(view, scratch, object.GetOffset(), true);
    std::string rest(32, '\0');
    view.clear();
    const std::streamoff after = view.tellg();
    view.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    rest.resize(static_cast<size_t>(view.gcount()));
    size_t at = rest.find_first_not_of(" \t\r\n\f");
    if (at == std::string::npos || rest.compare(at, 6, "stream") != 0)
        return std::nullopt;
    at += 6;
    while (at < rest.size() && rest[at] == ' ')
        ++at;
    if (at < rest.size() && rest[at] == '\r')
        ++at;
    if (at < rest.size() && rest[at] == '\n')
        ++at;
    const PdfObject* length = object.GetDictionary().GetKey(PdfName::KeyLength);
    const PdfObject* resolved = length && length->IsReference() ? object.GetOwner()->GetObject(length->GetReference()) : length;
    if (!resolved || !resolved->IsNumber() || resolved->GetNumber() < 0 || resolved->GetNumber() > (1LL << 31))
        return std::nullopt;
    std::string data(static_cast<size_t>(resolved->GetNumber()), '\0');
    view.clear();
    view.seekg(after + static_cast<std::streamoff>(at));
    view.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(view.gcount()));
    return data;
}

} // namespace

namespace {

bool IsAes(const PdfEncrypt* handler)
{
    if (!handler)
        return false;
    const auto algorithm = handler->GetEncryptAlgorithm();
    return algorithm == PdfEncrypt::ePdfEncryptAlgorithm_AESV2 || algorithm == PdfEncrypt::ePdfEncryptAlgorithm_AESV3 ||
           algorithm == PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6;
}

// A plain object in place of PoDoFo's, which would try to decrypt again.
void ReplaceStreamData(PdfVecObjects& objects, PdfParserObject& parsed, const std::string& data)
{
    auto replacement = std::make_unique<PdfObject>(parsed.Reference(), static_cast<const PdfVariant&>(parsed));
    const std::unique_ptr<PdfObject> removed(objects.RemoveObject(parsed.Reference(), false));
    PdfObject* placed = replacement.release();
    objects.push_back(placed);
    PdfMemoryInputStream input(data.data(), static_cast<pdf_long>(data.size()));
    placed->GetStream()->SetRawData(&input, static_cast<pdf_long>(data.size()));
}

} // namespace

void EmptyIvOnlyStreams(DecryptedDocument& document)
{
    if (!IsAes(document.Handler()))
        return;
    std::vector<PdfParserObject*> empty;
    for (PdfObject* object : document.Objects()) {
        auto* parsed = dynamic_cast<PdfParserObject*>(object);
        if (!parsed || !parsed->HasStreamToParse() || !parsed->IsDictionary())
            continue;
        const PdfObject* length = parsed->GetDictionary().GetKey(PdfName::KeyLength);
        if (length && length->IsReference())
            length = document.Objects().GetObject(length->GetReference());
        if (length && length->IsNumber() && length->GetNumber() == 16)
            empty.push_back(parsed);
    }
    for (PdfParserObject* parsed : empty) {
        try {
            ReplaceStreamData(document.Objects(), *parsed, std::string());
        } catch (const PdfError&) {
        }
    }
}

DamagedDecryption DecryptDamagedStreams(DecryptedDocument& document)
{
    DamagedDecryption result;
    const PdfEncrypt* handler = document.Handler();
    if (!IsAes(handler))
        return result;
    const bool aes256 = handler->GetEncryptAlgorithm() != PdfEncrypt::ePdfEncryptAlgorithm_AESV2;
    std::vector<PdfParserObject*> failed;
    for (PdfObject* object : document.Objects()) {
        auto* parsed = dynamic_cast<PdfParserObject*>(object);
        if (!parsed || !parsed->HasStreamToParse())
            continue;
        try {
            parsed->GetStream();
        } catch (const PdfError&) {
            failed.push_back(parsed);
        }
    }
    if (failed.empty())
        return result;
    const std::unique_ptr<std::istream> view = document.OpenReadStream();
    for (PdfParserObject* parsed : failed) {
        try {
            const std::optional<std::string> stored = StoredData(*view, *parsed);
            const std::optional<Decrypted> decrypted =
                stored ? DecryptBlocks(*stored, ObjectKey(*handler, parsed->Reference(), aes256)) : std::nullopt;
            if (!decrypted)
                continue; // left for the writer to report
            const std::string* plain = &decrypted->plain;
            if (!decrypted->padded)
                ++result.unpadded;
            ReplaceStreamData(document.Objects(), *parsed, *plain);
        } catch (const PdfError&) {
        }
    }
    return result;
}

} // namespace heslovna
