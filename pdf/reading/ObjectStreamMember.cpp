#include "ObjectStreamMember.h"

#include "MemberTraitsScan.h"
#include "ObjectLocator.h"
#include "PackedObject.h"
#include "StoredObject.h"
#include "StringRelexing.h"
#include "bytes/CappedInflate.h"
#include "bytes/FilterChain.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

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

std::unique_ptr<PdfObject> ParseMember(std::string_view member)
{
    const std::optional<PdfVariant> value = ParsePackedValue(member);
    return value ? std::make_unique<PdfObject>(*value) : nullptr;
}

// The object stream's data decoded, as the stream's own filters decode it.
MemberReading DecodeObjectStream(PdfObject& stream, bytes::InflateBudget& budget, DecodedObjectStream& decoded)
{
    if (!stream.IsDictionary() || !stream.HasStream())
        return MemberReading::Damaged;
    const PdfDictionary& dictionary = stream.GetDictionary();
    const PdfObject* type = dictionary.GetKey(PdfName::KeyType);
    const PdfObject* first = dictionary.GetKey(PdfName("First"));
    const PdfObject* count = dictionary.GetKey(PdfName("N"));
    if (!type || !type->IsName() || type->GetName() != PdfName("ObjStm") || !first || !first->IsNumber() ||
        first->GetNumber() < 0 || !count || !count->IsNumber() || count->GetNumber() < 0)
        return MemberReading::Damaged;
    bytes::DecodedChain data = bytes::DecodeStreamData(stream, budget);
    if (data.status == bytes::DecodedChain::Status::OverLimit)
        return MemberReading::OverBudget;
    if (data.status != bytes::DecodedChain::Status::Complete || first->GetNumber() > static_cast<long long>(data.data.size()))
        return MemberReading::Damaged;
    decoded.headerEnd = static_cast<size_t>(first->GetNumber());
    decoded.count = static_cast<size_t>(count->GetNumber());
    decoded.data = std::move(data.data);
    return MemberReading::Read;
}

// Read by the lexer where it can be; otherwise parsed, as the parser
// itself would read the member.
std::optional<MemberTraits> TraitsOfMember(const PackedData& data, size_t from, size_t length)
{
    if (std::optional<MemberTraits> scanned = ScanMemberTraits(data.Bytes(from, length)))
        return scanned;
    PdfObject value;
    const std::optional<PackedData::Parsed> parsed = data.Parse(from, length, value);
    if (!parsed)
        return std::nullopt;
    return TraitsOf(value, data.Bytes(from, length), *parsed);
}

MemberReading ReadMembersOf(PdfObject& stream, const std::vector<const ObjectHandover::Member*>& wanted,
                            bytes::InflateBudget& budget, std::vector<std::unique_ptr<PdfObject>>& read)
{
    DecodedObjectStream decoded;
    const MemberReading status = DecodeObjectStream(stream, budget, decoded);
    ReleaseRead(stream, false); // its data is in `decoded` now
    if (status != MemberReading::Read)
        return status;
    long highest = 0;
    for (const ObjectHandover::Member* member : wanted)
        highest = std::max(highest, member->index);
    const std::vector<MemberPlace> places =
        MemberPlaces(decoded.data, decoded.headerEnd, std::min(decoded.count, static_cast<size_t>(highest) + 1));
    const auto data = std::make_shared<PackedData>(std::move(decoded.data));
    decoded.data.clear();
    for (const ObjectHandover::Member* member : wanted) {
        const auto index = static_cast<size_t>(member->index);
        if (index >= places.size() || places[index].number != member->number)
            continue;
        const size_t from = decoded.headerEnd + places[index].offset;
        const size_t to = index + 1 < places.size() ? decoded.headerEnd + places[index + 1].offset : data->Size();
        if (from >= to || to > data->Size())
            return MemberReading::Damaged;
        const std::optional<MemberTraits> traits = TraitsOfMember(*data, from, to - from);
        if (!traits)
            return MemberReading::Damaged; // as the parser fails on the whole stream
        read.push_back(std::make_unique<PackedObject>(PdfReference(member->number, 0), data, from, to - from, *traits));
    }
    data->FitReferences();
    return MemberReading::Read;
}

} // namespace

std::vector<MemberPlace> MemberPlaces(const std::string& data, size_t headerEnd, size_t count)
{
    std::vector<MemberPlace> places;
    const char* cursor = data.c_str();
    const char* const end = data.c_str() + std::min(headerEnd, data.size());
    while (places.size() < count) {
        char* after = nullptr;
        const unsigned long long number = std::strtoull(cursor, &after, 10);
        if (after == cursor || after > end)
            break;
        cursor = after;
        const unsigned long long offset = std::strtoull(cursor, &after, 10);
        if (after == cursor || after > end || headerEnd > data.size() || offset > data.size() - headerEnd)
            break;
        cursor = after;
        places.push_back(MemberPlace{static_cast<pdf_objnum>(number), static_cast<size_t>(offset)});
    }
    return places;
}

std::optional<DecodedObjectStream> ReadObjectStream(const InputFile& file, const XrefChain& chain, pdf_objnum number,
                                                    RepairedObjects repaired)
{
    const std::optional<ObjectPlace> place = WhereTheParserReads(chain, number, repaired);
    if (!place)
        return std::nullopt;
    try {
        const std::unique_ptr<std::istream> in = place->inView ? file.Open(*repaired.view) : file.Open();
        PdfVecObjects scratch;
        const auto stream = ParseObjectAt(*in, scratch, static_cast<pdf_long>(place->offset), false);
        const bool expected = stream->Reference().ObjectNumber() == number &&
                              (!place->generation || stream->Reference().GenerationNumber() == *place->generation);
        if (!expected || !stream->IsDictionary() || !stream->HasStream())
            return std::nullopt;
        const PdfDictionary& dictionary = stream->GetDictionary();
        const PdfObject* type = dictionary.GetKey(PdfName::KeyType);
        const PdfObject* first = dictionary.GetKey(PdfName("First"));
        const PdfObject* count = dictionary.GetKey(PdfName("N"));
        if (!type || !type->IsName() || type->GetName() != PdfName("ObjStm") || !first || !first->IsNumber() ||
            !count || !count->IsNumber() || count->GetNumber() < 0)
            return std::nullopt;
        std::optional<std::string> data = DecodedData(*stream, file.Size());
        if (!data || first->GetNumber() < 0 || first->GetNumber() > static_cast<long long>(data->size()))
            return std::nullopt;
        DecodedObjectStream decoded;
        decoded.headerEnd = static_cast<size_t>(first->GetNumber());
        decoded.count = static_cast<size_t>(count->GetNumber());
        decoded.data = std::move(*data);
        return decoded;
    } catch (const PdfError&) {
        return std::nullopt;
    }
}

std::string_view DecodedObjectStream::Member(const std::vector<MemberPlace>& places, size_t index) const
{
    const size_t from = headerEnd + places[index].offset;
    const size_t to = index + 1 < places.size() ? headerEnd + places[index + 1].offset : data.size();
    return from < to && to <= data.size() ? std::string_view(data).substr(from, to - from) : std::string_view();
}

std::unique_ptr<PdfObject> ReadObjectStreamMember(const InputFile& file, const XrefChain& chain,
                                                  const PdfReference& reference)
{
    const auto entry = chain.entries.find(reference.ObjectNumber());
    if (entry == chain.entries.end() || entry->second.kind != XrefEntry::Kind::InStream ||
        reference.GenerationNumber() != 0 || entry->second.index < 0)
        return nullptr;
    const std::optional<DecodedObjectStream> stream = ReadObjectStream(file, chain, entry->second.container);
    if (!stream)
        return nullptr;
    const auto index = static_cast<size_t>(entry->second.index);
    const std::vector<MemberPlace> places = MemberPlaces(stream->data, stream->headerEnd, index + 2);
    if (places.size() <= index || places[index].number != reference.ObjectNumber())
        return nullptr;
    const std::string_view member = stream->Member(places, index);
    return member.empty() ? nullptr : ParseMember(member);
}

MemberReading ReadObjectStreamMembers(const PdfVecObjects& objects, const std::vector<ObjectHandover::Member>& members,
                                      long long inputSize, std::vector<std::unique_ptr<PdfObject>>& read)
{
    std::map<pdf_objnum, std::vector<const ObjectHandover::Member*>> byStream;
    for (const ObjectHandover::Member& member : members)
        byStream[member.container].push_back(&member);
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(inputSize);
    for (const auto& [container, wanted] : byStream) {
        PdfObject* stream = objects.GetObject(PdfReference(container, 0));
        MemberReading reading = MemberReading::Damaged;
        try {
            if (stream)
                reading = ReadMembersOf(*stream, wanted, budget, read);
        } catch (const PdfError& e) {
            if (e.GetError() == ePdfError_OutOfMemory)
                throw;
        }
        if (reading != MemberReading::Read)
            return reading;
    }
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a->Reference() < b->Reference(); });
    return MemberReading::Read;
}

} // namespace heslovna
