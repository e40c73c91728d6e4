/*
 * Builds the bytes of a small update section for a file whose "trailer" keyword lies too far from
 * its end for PoDoFo. It finds the keyword and "startxref" in a wider tail, parses the dictionary
 * between them, and hands a shortened copy to IncrementalUpdate. Each condition that fails on the
 * way gives nothing, and the file is then read without a bridge.
 */
#include "TrailerBridge.h"

#include "IncrementalUpdate.h"
#include "ObjectLocator.h"

#include <cstdio>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr long long kPodofoWindow = 512; // PDF_XREF_BUF in PoDoFo's parser
constexpr long long kSearchWindow = 1 << 16;

std::string ReadTail(std::istream& file, long long size, long long length)
{
    // A file shorter than `length` is read from its start, so the tail may be smaller than asked
    // for.
    const long long from = std::max(0LL, size - length);
    std::string tail(static_cast<size_t>(size - from), '\0');
    file.seekg(from);
    file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return tail;
}

} // namespace

std::optional<TrailerBridge> BridgeForDistantTrailer(const InputFile& input)
{
    const long long size = input.Size();
    if (size < kPodofoWindow)
        return std::nullopt;
    const std::unique_ptr<std::istream> stream = input.Open();
    std::istream& file = *stream;
    if (ReadTail(file, size, kPodofoWindow).find("trailer") != std::string::npos)
        return std::nullopt;
    const std::string tail = ReadTail(file, size, kSearchWindow);
    const size_t keyword = tail.rfind("trailer");
    const size_t startxref = tail.rfind("startxref");
    // A "startxref" before the last "trailer" does not belong to it, and the range between them
    // would be negative.
    if (keyword == std::string::npos || startxref == std::string::npos || startxref < keyword)
        return std::nullopt;
    long long previousXref = -1;
    if (std::sscanf(tail.c_str() + startxref + 9, " %lld", &previousXref) != 1 || previousXref < 0)
        return std::nullopt;

    // The trailer dictionary as it stands in the file, read from its own
    // bytes only: those between the keyword and "startxref".
    const long long tailStart = size - static_cast<long long>(tail.size());
    InputView dictionaryBytes;
    // Tail positions become file positions here, 7 being the length of "trailer". In a file of
    // 100000 bytes the tail starts at 34464, so a keyword at 64000 in it gives 98471.
    dictionaryBytes.fileStart = tailStart + static_cast<long long>(keyword) + 7;
    dictionaryBytes.fileEnd = tailStart + static_cast<long long>(startxref);
    PdfObject trailer;
    try {
        PdfVecObjects scratch;
        const std::unique_ptr<std::istream> dictionary = input.Open(dictionaryBytes);
        // Only the value is copied out, because `scratch` ends with this block and the trailer is
        // used after it.
        trailer = static_cast<const PdfVariant&>(*ParseObjectAt(*dictionary, scratch, 0, true));
    } catch (const PdfError&) {
        return std::nullopt;
    }
    if (!trailer.IsDictionary())
        return std::nullopt;
    const PdfDictionary& entries = trailer.GetDictionary();
    const PdfObject* sizeEntry = entries.GetKey(PdfName::KeySize);
    if (!sizeEntry || !sizeEntry->IsNumber() || sizeEntry->GetNumber() <= 0)
        return std::nullopt;

    TrailerBridge bridge;
    PdfDictionary shortTrailer;
    pdf_int64 newSize = sizeEntry->GetNumber();
    UpdatedObjects objects;
    const PdfObject* encrypt = entries.GetKey(PdfName("Encrypt"));
    if (encrypt && encrypt->IsDictionary()) {
        // /Size is one above the highest number in use, so it is the first free one: with /Size
        // 120 the dictionary becomes 120 0 R and the new /Size is 121.
        bridge.encryptionReference = PdfReference(static_cast<pdf_objnum>(newSize), 0);
        bridge.encryption = std::make_unique<PdfObject>(*encrypt);
        objects.emplace_back(bridge.encryptionReference, bridge.encryption.get());
        shortTrailer.AddKey(PdfName("Encrypt"), bridge.encryptionReference);
        ++newSize;
    } else if (encrypt) {
        shortTrailer.AddKey(PdfName("Encrypt"), *encrypt);
    }
    shortTrailer.AddKey(PdfName::KeySize, newSize);
    for (const char* key : {"Root", "Info", "ID"})
        if (const PdfObject* value = entries.GetKey(PdfName(key)))
            shortTrailer.AddKey(PdfName(key), *value);
    bridge.suffix = IncrementalUpdate(size, objects, shortTrailer, previousXref);
    if (static_cast<long long>(TrailerPartLength(bridge.suffix)) > kPodofoWindow)
        return std::nullopt; // still too long: nothing gained
    return bridge;
}

} // namespace heslovna
