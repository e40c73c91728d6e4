/*
 * Finds, reads and removes the /Crypt entry among a stream's filters. /Filter may be one name or
 * an array, and /DecodeParms one dictionary or an array parallel to it, so the work goes by the
 * index at which /Crypt stands. Removal takes the filter and its parameters out at the same index,
 * which keeps the remaining ones paired.
 */
#include "OwnCryptFilter.h"

namespace heslovna {

using namespace PoDoFo;

namespace {

const PdfName kCrypt("Crypt");
const PdfName kParameters("DecodeParms");

// Where /Crypt stands in /Filter; nothing when it is not there.
std::optional<size_t> CryptIndex(const PdfDictionary& stream)
{
    const PdfObject* filter = stream.GetKey(PdfName::KeyFilter);
    // A single name counts as index 0, as if it were an array of one.
    if (filter && filter->IsName())
        return filter->GetName() == kCrypt ? std::optional<size_t>(0) : std::nullopt;
    if (!filter || !filter->IsArray())
        return std::nullopt;
    const PdfArray& filters = filter->GetArray();
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i].IsName() && filters[i].GetName() == kCrypt)
            return i;
    return std::nullopt;
}

// Call it only with an index from CryptIndex(): /Filter is then known to be there and is used
// without a null check. An array too short for the index has no parameters for the filter.
const PdfObject* ParametersAt(const PdfDictionary& stream, size_t index)
{
    const PdfObject* parameters = stream.GetKey(kParameters);
    const PdfObject* filter = stream.GetKey(PdfName::KeyFilter);
    if (parameters && parameters->IsDictionary() && filter->IsName())
        return parameters;
    if (parameters && parameters->IsArray() && index < parameters->GetArray().size())
        return &parameters->GetArray()[index];
    return nullptr;
}

} // namespace

std::optional<PdfName> OwnCryptFilter(const PdfDictionary& stream)
{
    const std::optional<size_t> index = CryptIndex(stream);
    if (!index)
        return std::nullopt;
    const PdfObject* parameters = ParametersAt(stream, *index);
    const PdfObject* name =
        parameters && parameters->IsDictionary() ? parameters->GetDictionary().GetKey(PdfName("Name")) : nullptr;
    return name && name->IsName() ? name->GetName() : PdfName("Identity");
}

void RemoveOwnCryptFilter(PdfDictionary& stream)
{
    const std::optional<size_t> index = CryptIndex(stream);
    if (!index)
        return;
    if (stream.GetKey(PdfName::KeyFilter)->IsName()) {
        stream.RemoveKey(PdfName::KeyFilter);
        stream.RemoveKey(kParameters);
        return;
    }
    // The arrays are edited as copies and written back with AddKey().
    PdfArray filters = stream.GetKey(PdfName::KeyFilter)->GetArray();
    filters.erase(filters.begin() + static_cast<long>(*index));
    const PdfObject* parameters = stream.GetKey(kParameters);
    if (parameters && parameters->IsArray()) {
        PdfArray remaining = parameters->GetArray();
        if (*index < remaining.size())
            remaining.erase(remaining.begin() + static_cast<long>(*index));
        // Nulls only hold places, so an array with nothing else, or with nothing left, is dropped.
        // /Filter [/Crypt /FlateDecode] with /DecodeParms [<< /Name /A >> null] becomes
        // [/FlateDecode] without /DecodeParms.
        bool allNull = true;
        for (const PdfObject& item : remaining)
            allNull = allNull && item.IsNull();
        if (allNull)
            stream.RemoveKey(kParameters);
        else
            stream.AddKey(kParameters, remaining);
    }
    if (filters.empty())
        stream.RemoveKey(PdfName::KeyFilter);
    else
        stream.AddKey(PdfName::KeyFilter, filters);
}

} // namespace heslovna
