#include "ObjectStreamMember.h"

#include "ObjectLocator.h"
#include "bytes/CappedInflate.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

struct MemberPlace
{
    pdf_objnum number = 0;
    size_t offset = 0;
};

// The header's pairs up to and including `index`; fewer when it ends early.
std::vector<MemberPlace> MemberPlaces(const std::string& data, size_t headerEnd, long index)
{
    std::vector<MemberPlace> places;
    const char* cursor = data.c_str();
    const char* const end = data.c_str() + headerEnd;
    while (static_cast<long>(places.size()) <= index + 1) {
        char* after = nullptr;
        const unsigned long long number = std::strtoull(cursor, &after, 10);
        if (after == cursor || after > end)
            break;
        cursor = after;
        const unsigned long long offset = std::strtoull(cursor, &after, 10);
        if (after == cursor || after > end || offset > data.size() - headerEnd)
            break;
        cursor = after;
        places.push_back(MemberPlace{static_cast<pdf_objnum>(number), static_cast<size_t>(offset)});
    }
    return places;
}

// The stream's data decoded; nothing unless it is stored plainly or with
// Flate alone and decodes completely within the input's budget.
std::optional<std::string> DecodedData(const PdfObject& stream, long long inputSize)
{
    const PdfDictionary& dictionary = stream.GetDictionary();
    const PdfObject* filter = dictionary.GetKey(PdfName::KeyFilter);
    if (filter && filter->IsArray() && filter->GetArray().size() == 1)
        filter = &filter->GetArray()[0];
    if ((filter && !(filter->IsName() && filter->GetName() == PdfName("FlateDecode"))) ||
        dictionary.HasKey(PdfName("DecodeParms")))
        return std::nullopt;
    char* raw = nullptr;
    pdf_long length = 0;
    const_cast<PdfObject&>(stream).GetStream()->GetCopy(&raw, &length);
    const std::unique_ptr<char, decltype(&podofo_free)> owned(raw, &podofo_free);
    std::string data(raw ? raw : "", raw ? static_cast<size_t>(length) : 0);
    if (!filter)
        return data;
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(inputSize);
    bytes::Inflated inflated = bytes::InflateCapped(data, budget);
    if (inflated.status != bytes::Inflated::Status::Complete)
        return std::nullopt;
    return std::move(inflated.data);
}

std::unique_ptr<PdfObject> ParseMember(const std::string& data, size_t from, size_t to)
{
    try {
        PdfTokenizer tokenizer(data.data() + from, static_cast<long>(to - from));
        PdfVariant value;
        tokenizer.GetNextVariant(value, nullptr);
        return std::make_unique<PdfObject>(value);
    } catch (const PdfError&) {
        return nullptr;
    }
}

} // namespace

std::unique_ptr<PdfObject> ReadObjectStreamMember(const InputFile& file, const XrefChain& chain,
                                                  const PdfReference& reference)
{
    const auto entry = chain.entries.find(reference.ObjectNumber());
    if (entry == chain.entries.end() || entry->second.kind != XrefEntry::Kind::InStream ||
        reference.GenerationNumber() != 0 || entry->second.index < 0)
        return nullptr;
    const auto container = chain.entries.find(entry->second.container);
    if (container == chain.entries.end() || container->second.kind != XrefEntry::Kind::Direct)
        return nullptr;
    try {
        const std::unique_ptr<std::istream> in = file.Open();
        PdfVecObjects scratch;
        const auto stream = ParseObjectAt(*in, scratch, static_cast<pdf_long>(container->second.offset), false);
        if (stream->Reference() != PdfReference(entry->second.container, container->second.generation) ||
            !stream->IsDictionary() || !stream->HasStream())
            return nullptr;
        const PdfObject* type = stream->GetDictionary().GetKey(PdfName::KeyType);
        const PdfObject* first = stream->GetDictionary().GetKey(PdfName("First"));
        if (!type || !type->IsName() || type->GetName() != PdfName("ObjStm") || !first || !first->IsNumber())
            return nullptr;
        const std::optional<std::string> data = DecodedData(*stream, file.Size());
        if (!data || first->GetNumber() < 0 || first->GetNumber() > static_cast<long long>(data->size()))
            return nullptr;
        const size_t headerEnd = static_cast<size_t>(first->GetNumber());
        const long index = entry->second.index;
        const std::vector<MemberPlace> places = MemberPlaces(*data, headerEnd, index);
        if (static_cast<long>(places.size()) <= index || places[static_cast<size_t>(index)].number != reference.ObjectNumber())
            return nullptr;
        const size_t from = headerEnd + places[static_cast<size_t>(index)].offset;
        const size_t to = static_cast<long>(places.size()) > index + 1 ? headerEnd + places[static_cast<size_t>(index) + 1].offset
                                                                       : data->size();
        if (from >= to)
            return nullptr;
        return ParseMember(*data, from, to);
    } catch (const PdfError&) {
        return nullptr;
    }
}

} // namespace heslovna
