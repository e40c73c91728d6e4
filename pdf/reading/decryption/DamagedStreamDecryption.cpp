/*
 * Repairs streams of AES-encrypted documents by swapping parsed objects for plain ones that hold
 * their data already decrypted. One pass empties streams that have room for nothing but the
 * initialization vector. The other makes PoDoFo load each remaining stream, collects those that
 * throw, reads their stored bytes from the file and decrypts them with the object's own key. Both
 * passes collect first and replace afterwards, because replacing changes the object list they
 * walk. Streams emptied by the first pass are no longer parser objects, so the second skips them.
 */
#include "DamagedStreamDecryption.h"

#include "DecryptedDocument.h"
#include "reading/ContentCheck.h"
#include "reading/ObjectLocator.h"
#include "security/StandardCipher.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

// The stream's bytes as stored, from right after its dictionary.
std::optional<std::string> StoredData(std::istream& view, PdfParserObject& object)
{
    PdfVecObjects scratch;
    const auto dictionary = ParseObjectAt(view, scratch, object.GetOffset(), true);
    std::string rest(32, '\0');
    // Parsing may leave the stream in a failed state, in which tellg gives -1 and reads deliver
    // nothing.
    view.clear();
    const std::streamoff after = view.tellg();
    view.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    rest.resize(static_cast<size_t>(view.gcount()));
    // Counts the bytes from the dictionary's end to the data. With a line feed, "stream", a
    // carriage return and a line feed, the position goes from 1 to 7, 8 and 9, so the data starts
    // 9 bytes after the dictionary.
    size_t at = rest.find_first_not_of(" \t\r\n\f");
    if (at == std::string::npos || rest.compare(at, 6, "stream") != 0)
        return std::nullopt;
    at += 6;
    while (at < rest.size() && rest[at] == ' ')
        ++at;
    // At most one carriage return and one line feed are taken; further ones already belong to the
    // data.
    if (at < rest.size() && rest[at] == '\r')
        ++at;
    if (at < rest.size() && rest[at] == '\n')
        ++at;
    const PdfObject* length = object.GetDictionary().GetKey(PdfName::KeyLength);
    const PdfObject* resolved = length && length->IsReference() ? object.GetOwner()->GetObject(length->GetReference()) : length;
    // Checked before the buffer is allocated, since the length comes from the file: a missing,
    // negative or non-numeric one is refused, as is one above 2 GiB.
    if (!resolved || !resolved->IsNumber() || resolved->GetNumber() < 0 || resolved->GetNumber() > (1LL << 31))
        return std::nullopt;
    std::string data(static_cast<size_t>(resolved->GetNumber()), '\0');
    view.clear();
    view.seekg(after + static_cast<std::streamoff>(at));
    view.read(data.data(), static_cast<std::streamsize>(data.size()));
    // If the file ends before the stated length, the bytes that were there are kept.
    data.resize(static_cast<size_t>(view.gcount()));
    return data;
}

} // namespace

namespace {

bool IsAes(const PdfEncrypt* handler)
{
    // A document without encryption has no handler and counts as not AES, so both passes leave it
    // alone.
    return handler && standard_cipher::IsAes(*handler);
}

// A plain object in place of PoDoFo's, which would try to decrypt again.
void ReplaceStreamData(PdfVecObjects& objects, PdfParserObject& parsed, const std::string& data)
{
    // The copy has to be made while the parsed object is still in place. `removed` then owns that
    // object and deletes it on return, so callers must not use it afterwards.
    auto replacement = std::make_unique<PdfObject>(parsed.Reference(), static_cast<const PdfVariant&>(parsed));
    // With false the object number is not put on the free list, as the replacement takes it over.
    const std::unique_ptr<PdfObject> removed(objects.RemoveObject(parsed.Reference(), false));
    PdfObject* placed = replacement.release();
    // The list takes ownership here, and it must do so before GetStream is called, because a
    // stream needs an owner.
    objects.push_back(placed);
    PdfMemoryInputStream input(data.data(), static_cast<pdf_long>(data.size()));
    // Raw data is stored without being encoded again, so it must still be in the form that the
    // dictionary's filters expect.
    placed->GetStream()->SetRawData(&input, static_cast<pdf_long>(data.size()));
}

// The data as the stream's filters decode it; nothing when they fail.
std::optional<std::string> Decoded(const PdfObject& stream, const std::string& data)
{
    try {
        PdfVecObjects scratch; // a stream needs an owner
        PdfObject* copy = scratch.CreateObject(static_cast<const PdfVariant&>(stream));
        PdfMemoryInputStream input(data.data(), static_cast<pdf_long>(data.size()));
        copy->GetStream()->SetRawData(&input, static_cast<pdf_long>(data.size()));
        char* raw = nullptr;
        pdf_long length = 0;
        copy->GetStream()->GetFilteredCopy(&raw, &length);
        // Takes over the buffer that PoDoFo allocated, so it is freed with the matching function
        // even if building the string throws.
        const std::unique_ptr<char, decltype(&podofo_free)> decoded(raw, &podofo_free);
        return std::string(raw, static_cast<size_t>(length));
    } catch (const PdfError&) {
        return std::nullopt;
    }
}

bool ReadsAsContentDecoded(const PdfObject& stream, const std::string& data)
{
    const std::optional<std::string> decoded = Decoded(stream, data);
    // A filter that fails and decoded bytes that are not content both give false.
    return decoded && ReadsAsContent(*decoded);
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
        // AES data in a PDF starts with a 16-byte initialization vector, so a stream of just that
        // length has no encrypted block after it.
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
    // The key length is given in bits: 128 means that 16 bytes are copied.
    const standard_cipher::Bytes fileKey(handler->GetEncryptionKey(),
                                         handler->GetEncryptionKey() + handler->GetKeyLength() / 8);
    std::vector<PdfParserObject*> failed;
    for (PdfObject* object : document.Objects()) {
        auto* parsed = dynamic_cast<PdfParserObject*>(object);
        if (!parsed || !parsed->HasStreamToParse())
            continue;
        try {
            // Called for its effect: streams are loaded and decrypted on first use, and a PdfError
            // here marks one that PoDoFo cannot decrypt or read.
            parsed->GetStream();
        } catch (const PdfError&) {
            failed.push_back(parsed);
        }
    }
    if (failed.empty())
        return result;
    // Opened once for all the failed streams; StoredData clears the state and sets the position
    // anew for each.
    const std::unique_ptr<std::istream> view = document.OpenReadStream();
    for (PdfParserObject* parsed : failed) {
        try {
            const std::optional<std::string> stored = StoredData(*view, *parsed);
            if (!stored)
                continue; // left for the writer to report
            // The key depends on the object's number and generation as well as the file key, so
            // the reference must be the one the stream was stored under.
            const standard_cipher::AesDecrypted decrypted = standard_cipher::AesCbcDecrypt(
                standard_cipher::ObjectKey(fileKey, parsed->Reference(), handler->GetRevision(), true),
                reinterpret_cast<const unsigned char*>(stored->data()), stored->size());
            const std::string plain(decrypted.plain.begin(), decrypted.plain.end());
            // Damage spoils the padding too, but leaves the data before it
            // as it was; data never encrypted reads as content only as stored.
            if (!decrypted.padded && ReadsAsContentDecoded(*parsed, *stored) && !ReadsAsContentDecoded(*parsed, plain))
                ++result.storedInTheClear;
            ReplaceStreamData(document.Objects(), *parsed, plain);
        } catch (const PdfError&) {
        }
    }
    return result;
}

} // namespace heslovna
