/*
 * Follows a file's cross-reference sections from "startxref" back through /Prev and /XRefStm and
 * merges them into one map of object numbers. Each offset is tried as a classic table first and
 * then as a cross-reference stream; both readers give a Section of entries and a trailer.
 * ReadXrefChain merges from newest to oldest, so the order in which offsets are taken decides
 * which definition of an object counts. Free entries stay in the map during the walk, where they
 * hide older definitions, and most of their meaning is settled only once it ends.
 */
#include "XrefChain.h"

#include "ObjectLocator.h"
#include "bytes/FilterChain.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <set>
#include <sstream>
#include <string>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr long long kStartxrefWindow = 1024;
constexpr int kMaxSections = 1024;
constexpr long long kMaxTrailerText = 1 << 20; // a trailer dictionary, encryption dictionary within included

// Tokens of a classic cross-reference table, read from the stream.
class TableReader
{
public:
    explicit TableReader(std::istream& in) : m_in(in) {}

    // The next run of non-space characters; empty at the end.
    std::string Token()
    {
        int c = m_in.get();
        while (c != EOF && PdfTokenizer::IsWhitespace(static_cast<char>(c)))
            c = m_in.get();
        std::string token;
        // The limit keeps binary data without spaces from growing a token without end. No keyword
        // or number accepted below comes near 32 characters.
        while (c != EOF && !PdfTokenizer::IsWhitespace(static_cast<char>(c)) && token.size() < 32) {
            token.push_back(static_cast<char>(c));
            c = m_in.get();
        }
        return token;
    }

    // Token has also consumed the one character after the token, so this is the place behind that
    // delimiter; -1 once the stream has failed.
    long long Position() { return static_cast<long long>(m_in.tellg()); }

private:
    std::istream& m_in;
};

std::optional<long long> Number(const std::string& token)
{
    // Eighteen digits always fit a long long, so stoll cannot overflow. Signs are refused, so a
    // result is never negative.
    if (token.empty() || token.size() > 18 ||
        !std::all_of(token.begin(), token.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return std::stoll(token);
}

// What one section contributes, whichever form it has. Both readers return it only with `trailer`
// set and holding a dictionary, which ReadXrefChain relies on without checking.
struct Section
{
    std::map<pdf_objnum, XrefEntry> entries;
    std::unique_ptr<PdfObject> trailer;
};

void Add(std::map<pdf_objnum, XrefEntry>& entries, long long number, const XrefEntry& entry)
{
    // Object 0 is never a real object, and the upper bound is checked before the cast can narrow
    // the number. emplace leaves an earlier entry alone, so the first row for a number wins within
    // a section.
    if (number > 0 && number <= PdfParser::GetMaxObjectCount())
        entries.emplace(static_cast<pdf_objnum>(number), entry);
}

// "xref" and subsections of "first count" and 20-byte rows, up to "trailer".
bool ReadRows(TableReader& reader, long long fileSize, std::map<pdf_objnum, XrefEntry>& entries)
{
    if (reader.Token() != "xref")
        return false;
    long long rows = 0;
    // The end of the input gives an empty token, which is no number, so a table without "trailer"
    // ends in failure rather than in an endless loop.
    for (std::string token = reader.Token(); token != "trailer"; token = reader.Token()) {
        const std::optional<long long> first = Number(token);
        const std::optional<long long> count = Number(reader.Token());
        if (!first || !count)
            return false;
        for (long long i = 0; i < *count; ++i) {
            const std::optional<long long> position = Number(reader.Token());
            const std::optional<long long> generation = Number(reader.Token());
            const std::string kind = reader.Token();
            // The count in the file is not believed: a file of 1800 bytes may have 101 rows, and
            // the next one fails the table.
            if (!position || !generation || (kind != "n" && kind != "f") || ++rows > fileSize / 18 + 1)
                return false;
            // A row with a larger generation is left out but still consumed, so the rows after it
            // keep their numbers.
            if (*generation <= 65535) {
                XrefEntry entry;
                entry.kind = kind == "n" ? XrefEntry::Kind::Direct : XrefEntry::Kind::Free;
                entry.offset = *position;
                entry.generation = static_cast<pdf_gennum>(*generation);
                Add(entries, *first + i, entry);
            }
        }
    }
    return true;
}

// "xref", its rows, "trailer" and its dictionary.
std::optional<Section> ReadTable(std::istream& in, long long offset, long long fileSize)
{
    // An earlier read may have run into the end of the input, and the flags it left would make the
    // reads below fail.
    in.clear();
    in.seekg(offset);
    TableReader reader(in);
    Section section;
    if (!ReadRows(reader, fileSize, section.entries))
        return std::nullopt;
    try {
        // Its own bytes only: a dictionary left open must not make each of
        // up to kMaxSections tables read on to the end of the file.
        const long long at = reader.Position();
        // The position is -1 when "trailer" was the last thing in the input, with no character
        // after it.
        if (at < 0 || at > fileSize)
            return std::nullopt;
        std::string text(static_cast<size_t>(std::min(kMaxTrailerText, fileSize - at)), '\0');
        in.clear();
        in.seekg(at);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
        std::istringstream dictionary(text);
        PdfVecObjects scratch;
        const auto parsed = ParseObjectAt(dictionary, scratch, 0, true);
        if (!parsed->IsDictionary())
            return std::nullopt;
        // Copies the value alone, since `parsed` and `scratch` both end with this block.
        section.trailer = std::make_unique<PdfObject>(static_cast<const PdfVariant&>(*parsed));
    } catch (const PdfError&) {
        return std::nullopt;
    }
    return section;
}

std::optional<Section> ReadStream(std::istream& in, long long offset, bytes::InflateBudget& budget, bool& tooLarge)
{
    try {
        PdfVecObjects scratch;
        const auto parsed = ParseObjectAt(in, scratch, static_cast<pdf_long>(offset), false);
        const PdfObject* type = parsed->IsDictionary() ? parsed->GetDictionary().GetKey(PdfName::KeyType) : nullptr;
        // Any object may stand at a wrong offset, so only a stream that calls itself /XRef is
        // taken for a section.
        if (!type || !type->IsName() || type->GetName() != PdfName("XRef") || !parsed->HasStream())
            return std::nullopt;
        const bytes::DecodedChain decoded = bytes::DecodeStreamData(*parsed, budget);
        // The flag covers the whole chain, so a later stream within the budget must not clear it.
        tooLarge = tooLarge || !bytes::KnownWithinBudget(decoded);
        if (!bytes::KnownWithinBudget(decoded))
            return std::nullopt; // a damaged stream still lists what decodes of it
        Section section;
        for (const XrefStreamRow& row : XrefStreamRows(parsed->GetDictionary(), decoded.data.data(), decoded.data.size())) {
            XrefEntry entry;
            // The meaning of the second and third fields depends on the type: offset and
            // generation for 1, container and index for 2. A row out of range, such as type 1 with
            // generation 70000, matches no branch and is skipped, leaving the number to older
            // sections.
            if (row.type == 1 && row.third >= 0 && row.third <= 65535) {
                entry.kind = XrefEntry::Kind::Direct;
                entry.offset = row.second;
                entry.generation = static_cast<pdf_gennum>(row.third);
            } else if (row.type == 2 && row.second > 0 && row.second <= PdfParser::GetMaxObjectCount()) {
                entry.kind = XrefEntry::Kind::InStream;
                entry.container = static_cast<pdf_objnum>(row.second);
                entry.index = static_cast<long>(row.third);
            } else if (row.type == 0) {
                entry.kind = XrefEntry::Kind::Free;
            } else {
                continue;
            }
            Add(section.entries, row.number, entry);
        }
        section.trailer = std::make_unique<PdfObject>(static_cast<const PdfVariant&>(*parsed));
        return section;
    } catch (const PdfError&) {
        return std::nullopt;
    }
}

std::optional<long long> StartxrefOffset(std::istream& in, long long fileSize)
{
    const long long from = std::max(0LL, fileSize - kStartxrefWindow);
    std::string tail(static_cast<size_t>(fileSize - from), '\0');
    in.clear();
    in.seekg(from);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    tail.resize(static_cast<size_t>(in.gcount()));
    // The last occurrence counts, as each update appends its own. From "startxref", a line break
    // and "4711" the scan below yields 4711; with no digits there, Number refuses the empty text.
    const size_t keyword = tail.rfind("startxref");
    if (keyword == std::string::npos)
        return std::nullopt;
    size_t at = keyword + 9;
    while (at < tail.size() && PdfTokenizer::IsWhitespace(tail[at]))
        ++at;
    size_t end = at;
    while (end < tail.size() && std::isdigit(static_cast<unsigned char>(tail[end])))
        ++end;
    const std::optional<long long> offset = Number(tail.substr(at, end - at));
    if (!offset || *offset >= fileSize)
        return std::nullopt;
    return offset;
}

std::optional<long long> OffsetEntry(const PdfObject& trailer, const char* key)
{
    // GetDictionary needs a dictionary, which both section readers have made sure of. An offset
    // past the end of the file is not refused here.
    const PdfObject* entry = trailer.GetDictionary().GetKey(PdfName(key));
    if (!entry || !entry->IsNumber() || entry->GetNumber() < 0)
        return std::nullopt;
    return entry->GetNumber();
}

// Merges a section older than those merged already: the newer entry of a
// number stays. A hybrid file's table marks free what its stream lists,
// so its free entries say nothing.
void MergeOlderSection(XrefChain& chain, std::set<pdf_objnum>& freedByUpdate, std::map<pdf_objnum, XrefEntry>& older,
                       bool hybridTable)
{
    for (auto it = older.begin(); it != older.end();) {
        const auto newer = chain.entries.find(it->first);
        const bool free = it->second.kind == XrefEntry::Kind::Free;
        // Remembers that the free entry hides a real definition. If object 7 is free in the newest
        // section and in use in an older one, its free entry survives the last pass of
        // ReadXrefChain and the old definition stays hidden.
        if (newer != chain.entries.end() && newer->second.kind == XrefEntry::Kind::Free && !free)
            freedByUpdate.insert(it->first);
        // A free entry left in from a hybrid table would block the entry its stream, merged next,
        // has for the same number.
        it = free && hybridTable ? older.erase(it) : std::next(it);
    }
    // map::merge moves only numbers the chain lacks, so entries from newer sections are untouched.
    chain.entries.merge(older);
}

} // namespace

std::optional<std::map<pdf_objnum, XrefEntry>> ReadXrefTableRows(std::istream& in, long long fileSize)
{
    in.clear();
    in.seekg(0);
    TableReader reader(in);
    std::map<pdf_objnum, XrefEntry> entries;
    // Free rows stay in this result, unlike in a finished chain, which drops those that hide
    // nothing.
    if (!ReadRows(reader, fileSize, entries))
        return std::nullopt;
    return entries;
}

std::vector<XrefStreamRow> XrefStreamRows(const PdfDictionary& dictionary, const char* data, size_t length)
{
    std::vector<XrefStreamRow> rows;
    const PdfObject* widths = dictionary.GetKey(PdfName("W"));
    const PdfObject* size = dictionary.GetKey(PdfName::KeySize);
    if (!widths || !widths->IsArray() || widths->GetArray().size() != 3 || !size || !size->IsNumber())
        return rows;
    size_t w[3];
    for (size_t i = 0; i < 3; ++i) {
        const PdfObject& width = widths->GetArray()[i];
        // Eight bytes are the most that the 64-bit value in `field` can take up without losing its
        // top bits.
        if (!width.IsNumber() || width.GetNumber() < 0 || width.GetNumber() > 8)
            return rows;
        w[i] = static_cast<size_t>(width.GetNumber());
    }
    const size_t rowSize = w[0] + w[1] + w[2];
    // Rows of no width would never advance through the data, leaving the loop below bounded only
    // by the count the file states.
    if (rowSize == 0)
        return rows;
    std::vector<std::pair<long long, long long>> sections;
    const PdfObject* index = dictionary.GetKey(PdfName("Index"));
    if (index && index->IsArray()) {
        const PdfArray& values = index->GetArray();
        // Values go in pairs of first number and count; an odd one at the end is ignored.
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            if (values[i].IsNumber() && values[i + 1].IsNumber())
                sections.emplace_back(values[i].GetNumber(), values[i + 1].GetNumber());
    } else {
        sections.emplace_back(0, size->GetNumber());
    }
    // Reads a big-endian number, so the bytes 02 10 give 528. A field of width 0 takes its
    // default, which is 1 for the type, and a value too large for a long long becomes -1. With /W
    // [1 2 1] the row 01 02 10 00 is type 1, offset 528, generation 0.
    const auto field = [data](size_t at, size_t width, long long absent) {
        if (width == 0)
            return absent;
        unsigned long long value = 0;
        for (size_t i = 0; i < width; ++i)
            value = (value << 8) | static_cast<unsigned char>(data[at + i]);
        return value > static_cast<unsigned long long>(LLONG_MAX) ? -1LL : static_cast<long long>(value);
    };
    // Runs on across the sections, whose rows lie end to end in the data.
    size_t at = 0;
    for (const auto& [start, count] : sections) {
        // The data limits the rows, whatever count is stated: 10 bytes with rows of 4 give two,
        // and the rest is ignored. `at` also advances past a skipped number, which keeps the
        // following rows aligned.
        for (long long i = 0; i < count && at + rowSize <= length; ++i, at += rowSize) {
            const long long number = start > LLONG_MAX - i ? -1 : start + i; // /Index may say anything
            if (number < 0 || number > PdfParser::GetMaxObjectCount())
                continue;
            rows.push_back({static_cast<pdf_objnum>(number), field(at, w[0], 1), field(at + w[0], w[1], 0),
                            field(at + w[0] + w[1], w[2], 0)});
        }
    }
    return rows;
}

std::optional<XrefChain> ReadXrefChain(const InputFile& file)
{
    const std::unique_ptr<std::istream> stream = file.Open();
    std::istream& in = *stream;
    std::optional<long long> next = StartxrefOffset(in, file.Size());
    if (!next)
        return std::nullopt;
    XrefChain chain;
    std::set<pdf_objnum> freedByUpdate;
    chain.newestSection = *next;
    std::set<long long> visited;
    std::vector<long long> pending{*next};
    // One budget is passed along for all streams of the chain, not a new one for each.
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(file.Size());
    while (!pending.empty()) {
        const long long offset = pending.back();
        pending.pop_back();
        if (!visited.insert(offset).second || visited.size() > kMaxSections)
            continue; // a loop, or more sections than any file has
        std::optional<Section> section = ReadTable(in, offset, file.Size());
        if (!section)
            section = ReadStream(in, offset, budget, chain.decodedTooLarge);
        if (!section) {
            // The newest section unread: nothing, unless the parser would
            // decode it with no limit, which the chain must still tell.
            if (!chain.trailer)
                return chain.decodedTooLarge ? std::optional(std::move(chain)) : std::nullopt;
            // An older section that cannot be read costs only its own entries and whatever its
            // /Prev would have led to; the newer ones remain usable.
            chain.complete = false;
            continue;
        }
        // Must be known before the merge, because it decides whether this table's free entries
        // count.
        const std::optional<long long> hybrid = OffsetEntry(*section->trailer, "XRefStm");
        MergeOlderSection(chain, freedByUpdate, section->entries, hybrid.has_value());
        // Read newest first: the hybrid file's stream, then the previous section.
        if (const std::optional<long long> previous = OffsetEntry(*section->trailer, "Prev"))
            pending.push_back(*previous);
        if (hybrid) {
            // `pending` is a stack, so what is pushed last is read next. A table at 9000 with
            // /XRefStm 8000 and /Prev 100 is followed by 8000 and then 100, and the stream's
            // entries win over those of the older section.
            pending.push_back(*hybrid);
            chain.hybrid = true;
        }
        // Only the first section read, the newest, gives its trailer. The move comes last because
        // the offsets above are taken from the same trailer.
        if (!chain.trailer)
            chain.trailer = std::move(section->trailer);
    }
    // A free entry counts where an update freed what an older section
    // lists; elsewhere (a number never used, a table's damage) it adds
    // nothing to what the table does not list.
    for (auto it = chain.entries.begin(); it != chain.entries.end();)
        it = it->second.kind == XrefEntry::Kind::Free && !freedByUpdate.count(it->first) ? chain.entries.erase(it)
                                                                                         : std::next(it);
    return chain;
}

std::set<pdf_objnum> ObjectStreamNumbers(const XrefChain& chain)
{
    // Taken from the merged entries, so an object stream whose objects were all redefined by newer
    // sections is not listed.
    std::set<pdf_objnum> containers;
    for (const auto& [number, entry] : chain.entries)
        if (entry.kind == XrefEntry::Kind::InStream)
            containers.insert(entry.container);
    return containers;
}

} // namespace heslovna
