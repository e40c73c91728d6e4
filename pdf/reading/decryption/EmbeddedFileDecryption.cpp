/*
 * Works in two passes over the object list: the first gathers stream objects and the references
 * found in /EF dictionaries, the second takes each stream's /Crypt filter off and decrypts the
 * data where needed. The passes stay apart because an /EF entry may name a stream listed before
 * it. A stream's own /Crypt filter outranks the document-wide flag, whichever way it points.
 * Decryption replaces the raw bytes only, so they stay encoded by the filters that remain.
 */
#include "EmbeddedFileDecryption.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr int kMaxDepth = 64;

// References are not followed: the caller starts a walk at each listed object, so indirect values
// get their own walk and reference cycles cannot trap the recursion.
void CollectEmbeddedFiles(const PdfObject& value, int depth, std::set<PdfReference>& found)
{
    // Deeper levels are skipped silently, unlike the padding repair, which refuses the document.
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

bool IsEmbeddedFile(const PdfObject& stream)
{
    const PdfObject* type = stream.GetDictionary().GetKey(PdfName::KeyType);
    return type && type->IsName() && type->GetName() == PdfName("EmbeddedFile");
}

// Removes the stream's own /Crypt filter; tells whether it named a real
// crypt filter (nothing when the stream has none).
std::optional<bool> TakeCryptFilter(PdfObject& stream)
{
    PdfDictionary& dictionary = stream.GetDictionary();
    const PdfObject* filter = dictionary.GetKey(PdfName::KeyFilter);
    if (filter && filter->IsName() && filter->GetName() == PdfName("Crypt")) {
        const PdfObject* parameters = dictionary.GetKey(PdfName("DecodeParms"));
        const PdfObject* name = parameters && parameters->IsDictionary() ? parameters->GetDictionary().GetKey(PdfName("Name")) : nullptr;
        // Worked out before the keys are removed, because the name lives inside /DecodeParms. A
        // missing /Name counts as Identity.
        const bool named = name && name->IsName() && name->GetName() != PdfName("Identity");
        dictionary.RemoveKey(PdfName::KeyFilter);
        dictionary.RemoveKey(PdfName("DecodeParms"));
        return named;
    }
    if (!filter || !filter->IsArray())
        return std::nullopt;
    // A copy is edited and stored back at the end. For example, [Crypt FlateDecode] with
    // parameters [<< /Name /StdCF >> null] gives true, leaves [FlateDecode] and drops
    // /DecodeParms, as only a null remains.
    PdfArray filters = filter->GetArray();
    for (size_t i = 0; i < filters.size(); ++i) {
        if (!filters[i].IsName() || filters[i].GetName() != PdfName("Crypt"))
            continue;
        const PdfObject* parameters = dictionary.GetKey(PdfName("DecodeParms"));
        bool named = false;
        filters.erase(filters.begin() + static_cast<long>(i));
        if (parameters && parameters->IsArray()) {
            PdfArray remaining = parameters->GetArray();
            // The parameter array may be shorter than the filter array; the filter then counts as
            // Identity.
            if (i < remaining.size()) {
                const PdfObject& own = remaining[i];
                const PdfObject* name = own.IsDictionary() ? own.GetDictionary().GetKey(PdfName("Name")) : nullptr;
                // Must come before the erase below, which invalidates the reference to this entry.
                named = name && name->IsName() && name->GetName() != PdfName("Identity");
                remaining.erase(remaining.begin() + static_cast<long>(i));
            }
            bool empty = true;
            for (const PdfObject& item : remaining)
                empty = empty && item.IsNull();
            if (empty)
                dictionary.RemoveKey(PdfName("DecodeParms"));
            else
                dictionary.AddKey(PdfName("DecodeParms"), remaining);
        }
        if (filters.empty())
            dictionary.RemoveKey(PdfName::KeyFilter);
        else
            dictionary.AddKey(PdfName::KeyFilter, filters);
        return named;
    }
    return std::nullopt;
}

// Expects the /Crypt filter to be gone already, and takes the data as stored, without decoding it.
void Decrypt(PdfObject& file, PdfEncrypt& handler)
{
    PdfStream* stream = file.GetStream();
    char* raw = nullptr;
    pdf_long length = 0;
    stream->GetCopy(&raw, &length);
    // PoDoFo allocated the copy, so podofo_free must release it, also when decryption throws.
    const std::unique_ptr<char, decltype(&podofo_free)> stored(raw, &podofo_free);
    // One AES block of room beyond the input.
    std::vector<unsigned char> plain(static_cast<size_t>(length) + 16);
    pdf_long plainLength = length; // RC4 keeps the length; AES sets it without the padding
    // RC4 and 128-bit AES derive the key from the object and generation numbers, so this must
    // precede the call to Decrypt.
    handler.SetCurrentReference(file.Reference());
    handler.Decrypt(reinterpret_cast<const unsigned char*>(raw), length, plain.data(), plainLength);
    // PoDoFo's AES-256 handler leaves the padding on.
    const bool aes256 = handler.GetEncryptAlgorithm() == PdfEncrypt::ePdfEncryptAlgorithm_AESV3 ||
                        handler.GetEncryptAlgorithm() == PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6;
    // With 32 bytes ending in 5, bytes 27 to 31 must all be 5, and 27 are kept. Data without valid
    // padding is kept whole.
    if (aes256 && plainLength > 0 && plainLength % 16 == 0) {
        const unsigned char padding = plain[static_cast<size_t>(plainLength - 1)];
        bool valid = padding >= 1 && padding <= 16;
        // Testing `valid` first keeps a padding value above 16 from being used to index the
        // buffer.
        for (pdf_long i = plainLength - padding; valid && i < plainLength; ++i)
            valid = plain[static_cast<size_t>(i)] == padding;
        if (valid)
            plainLength -= padding;
    }
    PdfMemoryInputStream input(reinterpret_cast<const char*>(plain.data()), plainLength);
    stream->SetRawData(&input, plainLength);
    file.GetDictionary().AddKey(PdfName::KeyLength, static_cast<pdf_int64>(plainLength));
}

} // namespace

void DecryptStoredStreams(PdfVecObjects& objects, PdfEncrypt& handler, bool embeddedFilesEncrypted)
{
    std::set<PdfReference> files;
    std::vector<PdfObject*> streams;
    for (PdfObject* object : objects) {
        try {
            CollectEmbeddedFiles(*object, 0, files);
            if (object->IsDictionary() && object->HasStream()) {
                streams.push_back(object);
                if (IsEmbeddedFile(*object))
                    files.insert(object->Reference());
            }
        } catch (const PdfError&) {
            // An object that cannot be read is left to the writer to report.
        }
    }
    // Errors are not caught here: a failure leaves the streams before it already changed.
    for (PdfObject* stream : streams) {
        stream->GetStream(); // the stored data, read before the filters change
        const std::optional<bool> ownFilter = TakeCryptFilter(*stream);
        // An Identity filter gives false and keeps even an embedded file's data as stored; the
        // flag and the set count only for streams without a filter of their own.
        if (ownFilter ? *ownFilter : embeddedFilesEncrypted && files.count(stream->Reference()) > 0)
            Decrypt(*stream, handler);
    }
}

} // namespace heslovna
