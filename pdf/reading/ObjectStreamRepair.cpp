#include "ObjectStreamRepair.h"

#include "IncrementalUpdate.h"
#include "ObjectLocator.h"
#include "ObjectStreamMember.h"
#include "bytes/FilterChain.h"

#include <cstdio>
#include <set>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

// The parser looks for the trailer in the last 512 bytes it reads.
constexpr size_t kTrailerRoom = 400;


// As PoDoFo reads a member: one value from where the member starts.
std::unique_ptr<PdfObject> ReadMember(std::string_view member)
{
    try {
        PdfTokenizer tokenizer(member.data(), static_cast<long>(member.size()));
        PdfVariant value;
        tokenizer.GetNextVariant(value, nullptr);
        return std::make_unique<PdfObject>(value);
    } catch (const PdfError& e) {
        if (e.GetError() == ePdfError_OutOfMemory)
            throw;
        return nullptr;
    }
}

struct Members
{
    std::vector<std::pair<pdf_objnum, std::string>> readable; // number, value as written
    size_t declared = 0;
};

// Whether the chain places object `number` in `container` at `index`: a
// header damaged too would otherwise give one object another's value.
bool PlacedThere(const XrefChain& chain, pdf_objnum number, pdf_objnum container, size_t index)
{
    const auto entry = chain.entries.find(number);
    return entry != chain.entries.end() && entry->second.kind == XrefEntry::Kind::InStream &&
           entry->second.container == container && entry->second.index >= 0 &&
           static_cast<size_t>(entry->second.index) == index;
}

// The members of the part of the data that decodes, each that reads where
// the chain places it.
Members ReadableMembers(const DecodedObjectStream& stream, const XrefChain& chain, pdf_objnum container)
{
    Members members;
    members.declared = stream.count;
    const std::vector<MemberPlace> places = MemberPlaces(stream.data, stream.headerEnd, stream.count);
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string_view text = stream.Member(places, i);
        if (text.empty() || !PlacedThere(chain, places[i].number, container, i))
            continue;
        if (const std::unique_ptr<PdfObject> value = ReadMember(text))
            members.readable.emplace_back(places[i].number, Serialized(*value));
    }
    return members;
}

struct Decoded
{
    DecodedObjectStream stream;
    bool complete = false;
};

// The stream's data decoded, complete or as far as it decodes; nothing for
// data the parser must judge (other filters, parameters, over the budget).
std::optional<Decoded> DecodeWhatDecodes(const PdfObject& stream, bytes::InflateBudget& budget)
{
    const PdfDictionary& dictionary = stream.GetDictionary();
    const PdfObject* first = dictionary.GetKey(PdfName("First"));
    const PdfObject* count = dictionary.GetKey(PdfName("N"));
    if (!first || !first->IsNumber() || first->GetNumber() < 0 || !count || !count->IsNumber() ||
        count->GetNumber() < 0 || count->GetNumber() > PdfParser::GetMaxObjectCount() ||
        dictionary.HasKey(PdfName("DecodeParms")))
        return std::nullopt;
    for (const std::string& filter : bytes::FilterNames(dictionary))
        if (filter != "FlateDecode")
            return std::nullopt;
    char* raw = nullptr;
    pdf_long length = 0;
    const_cast<PdfObject&>(stream).GetStream()->GetCopy(&raw, &length);
    const std::unique_ptr<char, decltype(&podofo_free)> owned(raw, &podofo_free);
    const std::string_view data(raw ? raw : "", raw ? static_cast<size_t>(length) : 0);
    bytes::DecodedChain decoded = bytes::DecodeChain(data, bytes::FilterNames(dictionary), budget);
    if (decoded.status != bytes::DecodedChain::Status::Complete && decoded.status != bytes::DecodedChain::Status::Damaged)
        return std::nullopt;
    Decoded result;
    result.complete = decoded.status == bytes::DecodedChain::Status::Complete;
    result.stream.headerEnd = static_cast<size_t>(first->GetNumber());
    result.stream.count = static_cast<size_t>(count->GetNumber());
    result.stream.data = std::move(decoded.data);
    if (result.stream.headerEnd > result.stream.data.size())
        return std::nullopt; // not even the header decodes
    return result;
}

// "N 0 obj" of an object stream holding `members`, without a filter.
std::string ObjectStreamText(pdf_objnum number, const Members& members)
{
    std::string header;
    std::string body;
    for (const auto& [member, value] : members.readable) {
        header += std::to_string(member) + " " + std::to_string(body.size()) + " ";
        body += value + "\n";
    }
    header += "\n";
    const std::string data = header + body;
    return std::to_string(number) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(members.readable.size()) +
           " /First " + std::to_string(header.size()) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream\nendobj\n";
}

std::string Update(long long appendAt, const std::vector<std::pair<pdf_objnum, std::string>>& streams,
                   const XrefChain& chain)
{
    std::string update = "\n";
    std::string xref = "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [number, text] : streams) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", appendAt + static_cast<long long>(update.size()));
        xref += std::to_string(number) + " 1\n" + entry;
        update += text;
    }
    PdfDictionary trailer;
    for (const char* key : {"Root", "Info", "ID", "Size"})
        if (const PdfObject* value = chain.trailer->GetDictionary().GetKey(PdfName(key)))
            trailer.AddKey(PdfName(key), *value);
    trailer.AddKey(PdfName("Prev"), static_cast<pdf_int64>(chain.newestSection));
    const long long xrefOffset = appendAt + static_cast<long long>(update.size());
    update += xref + "trailer\n" + Serialized(PdfObject(trailer)) + "\nstartxref\n" + std::to_string(xrefOffset) +
              "\n%%EOF\n";
    return update;
}

} // namespace

std::optional<ObjectStreamRepair> RepairDamagedObjectStreams(const InputFile& input, const XrefChain& chain)
{
    // Encrypted data is decrypted by the parser before it decodes; in a
    // hybrid file which objects the streams hold is not known for certain.
    if (!chain.trailer || !chain.trailer->IsDictionary() || chain.hybrid ||
        chain.trailer->GetDictionary().HasKey(PdfName("Encrypt")))
        return std::nullopt;
    const std::unique_ptr<std::istream> in = input.Open();
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(input.Size());
    ObjectStreamRepair repair;
    std::vector<std::pair<pdf_objnum, std::string>> repaired;
    for (const pdf_objnum container : ObjectStreamNumbers(chain)) {
        const auto entry = chain.entries.find(container);
        if (entry == chain.entries.end() || entry->second.kind != XrefEntry::Kind::Direct)
            continue;
        try {
            PdfVecObjects scratch;
            const auto stream = ParseObjectAt(*in, scratch, static_cast<pdf_long>(entry->second.offset), false);
            if (stream->Reference() != PdfReference(container, 0) || !stream->IsDictionary() || !stream->HasStream())
                continue;
            const std::optional<Decoded> decoded = DecodeWhatDecodes(*stream, budget);
            if (!decoded)
                continue;
            const Members members = ReadableMembers(decoded->stream, chain, container);
            if (decoded->complete && members.readable.size() == members.declared)
                continue; // the parser reads it as it is
            repaired.emplace_back(container, ObjectStreamText(container, members));
        } catch (const PdfError& e) {
            if (e.GetError() == ePdfError_OutOfMemory)
                throw;
            // A stream that does not read is the parser's to refuse.
        }
    }
    if (repaired.empty())
        return std::nullopt;
    repair.update = Update(input.Size(), repaired, chain);
    if (TrailerPartLength(repair.update) > kTrailerRoom)
        return std::nullopt; // too many to stay in the parser's view
    return repair;
}

} // namespace heslovna
