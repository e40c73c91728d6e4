/*
 * Decrypts selected streams of an already loaded object list in place. A first pass over the
 * objects gathers the references named by /EF dictionaries and the streams themselves; a second
 * asks `decryption` for each stream's method, removes its own crypt filter and replaces the data
 * where a method was given. The passes stay apart because an /EF entry may come later in the list
 * than the stream it names.
 */
#include "EmbeddedFileDecryption.h"

#include "OwnCryptFilter.h"

#include <algorithm>
#include <string>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr int kMaxDepth = 64;

// References are not followed: each object in the list starts a walk of its own, and the depth
// limit bounds the recursion within one object.
void CollectEmbeddedFiles(const PdfObject& value, int depth, std::set<PdfReference>& found)
{
    if (depth > kMaxDepth)
        return;
    if (value.IsArray()) {
        for (const PdfObject& item : value.GetArray())
            CollectEmbeddedFiles(item, depth + 1, found);
    } else if (value.IsDictionary()) {
        const PdfObject* files = value.GetDictionary().GetKey(PdfName("EF"));
        if (files && files->IsDictionary())
            for (const auto& entry : files->GetDictionary().GetKeys())
                if (entry.second->IsReference())
                    found.insert(entry.second->GetReference());
        for (const auto& entry : value.GetDictionary().GetKeys())
            CollectEmbeddedFiles(*entry.second, depth + 1, found);
    }
}

void Decrypt(PdfObject& file, const ObjectDecryption& decryption, CryptMethod method)
{
    PdfStream* stream = file.GetStream();
    char* raw = nullptr;
    pdf_long length = 0;
    stream->GetCopy(&raw, &length);
    const std::unique_ptr<char, decltype(&podofo_free)> stored(raw, &podofo_free);
    // Reads from a copy, since SetRawData replaces the stream's data while the input is being
    // consumed. Raw data bypasses the filters, so compressed content stays compressed.
    PdfMemoryInputStream input(raw, length);
    const std::unique_ptr<DecryptingInputStream> plain = decryption.Decrypting(input, length, file.Reference(), method);
    stream->SetRawData(plain.get(), -1);
    // AES data shrinks: 48 stored bytes with 5 of padding become 27, without the 16 of the vector.
    file.GetDictionary().AddKey(PdfName::KeyLength, static_cast<pdf_int64>(stream->GetLength()));
}

} // namespace

void DecryptStoredStreams(PdfVecObjects& objects, const ObjectDecryption& decryption)
{
    std::set<PdfReference> files;
    std::vector<PdfObject*> streams;
    for (PdfObject* object : objects) {
        try {
            CollectEmbeddedFiles(*object, 0, files);
            if (object->IsDictionary() && object->HasStream())
                streams.push_back(object);
        } catch (const PdfError&) {
            // An object that cannot be read is left to the writer to report.
        }
    }
    for (PdfObject* stream : streams) {
        stream->GetStream(); // the stored data, read before the filters change
        // Asked before the crypt filter is removed, as the choice is made from the dictionary that
        // still holds it.
        const std::optional<CryptMethod> method = decryption.StreamMethod(
            stream->GetDictionary(),
            [stream](size_t length) {
                const PdfMemStream* data = dynamic_cast<const PdfMemStream*>(stream->GetStream());
                return data ? std::string(data->Get(), std::min(length, static_cast<size_t>(data->GetLength())))
                            : std::string();
            },
            files.count(stream->Reference()) > 0);
        RemoveOwnCryptFilter(stream->GetDictionary());
        if (method)
            Decrypt(*stream, decryption, *method);
    }
}

} // namespace heslovna
