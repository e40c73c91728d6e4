#include "XrefReconstruction.h"

#include "DocumentInspection.h"
#include "IncrementalUpdate.h"
#include "LenientObjectReader.h"
#include "bytes/StreamExtent.h"
#include "ObjectLocator.h"
#include "PreflightCheck.h"
#include "XrefChain.h"
#include "bytes/DamagedObjectHeader.h"
#include "bytes/FilterChain.h"
#include "bytes/ObjectSyntax.h"
#include "bytes/EndGuardedDevice.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <sstream>
#include <string_view>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr size_t kChunk = 1 << 20;
constexpr size_t kLookBehind = 64;          // enough for "N G " before "obj"
constexpr long long kHeaderWindow = 1 << 16; // where "%PDF-" may start
constexpr long long kMaxObjectStream = 64 << 20; // its compressed data
constexpr pdf_objnum kMaxXrefGeneration = 99999; // what a table entry can hold
constexpr long long kMaxRepairedText = 1 << 20;   // of one damaged object's dictionary
constexpr long long kMaxObjectText = 16 << 20;    // of one object up to its stream data
constexpr long long kMaxRepairedStream = 16 << 20; // stream data copied with it
constexpr size_t kMaxUpdateTables = 64;            // the newest tables whose free entries count
constexpr long long kMaxTableText = 32 << 20;      // of one table and its trailer

bool IsSpace(char c)
{
    return PdfTokenizer::IsWhitespace(c);
}

bool IsBoundary(char c)
{
    return PdfTokenizer::IsWhitespace(c) || PdfTokenizer::IsDelimiter(c);
}

struct Header
{
    pdf_objnum number;
    pdf_gennum generation;
    long long offset;
};

struct ScanResult
{
    long long pdfHeader = -1;
    std::vector<Header> headers;     // in file order
    std::vector<long long> trailers; // just after each "trailer" keyword
    std::vector<long long> tables;   // each "xref" keyword of a classic table
};

// "N G obj" ending at `at` (the keyword's start), if it is one.
void CheckHeader(const std::string& buffer, size_t at, long long bufferStart, ScanResult& result)
{
    if (at + 3 < buffer.size() && !IsBoundary(buffer[at + 3]))
        return;
    size_t i = at;
    const auto skipSpaces = [&] {
        size_t n = 0;
        while (i > 0 && IsSpace(buffer[i - 1]))
            --i, ++n;
        return n;
    };
    const auto digits = [&] {
        size_t n = 0;
        while (i > 0 && isdigit(static_cast<unsigned char>(buffer[i - 1])) && n <= 10)
            --i, ++n;
        return n;
    };
    if (!skipSpaces())
        return;
    const size_t generationDigits = digits();
    const size_t generationStart = i;
    if (generationDigits == 0 || generationDigits > 5 || !skipSpaces())
        return;
    const size_t numberDigits = digits();
    const size_t numberStart = i;
    if (numberDigits == 0 || numberDigits > 10)
        return;
    if (i > 0 ? !IsBoundary(buffer[i - 1]) : bufferStart != 0)
        return;
    const unsigned long long number = std::strtoull(buffer.c_str() + numberStart, nullptr, 10);
    const unsigned long long generation = std::strtoull(buffer.c_str() + generationStart, nullptr, 10);
    if (number == 0 || number > static_cast<unsigned long long>(PdfParser::GetMaxObjectCount()) || generation > 65535)
        return;
    result.headers.push_back({static_cast<pdf_objnum>(number), static_cast<pdf_gennum>(generation),
                              bufferStart + static_cast<long long>(numberStart)});
}

// One pass over the file for the header, object headers and trailers.
ScanResult ScanFile(std::istream& in, long long fileSize)
{
    ScanResult result;
    std::string buffer;
    long long bufferStart = 0;
    size_t from = 0; // keywords starting before this were looked at
    // A small file is read whole in one chunk; a full one would cost a
    // megabyte of zeroing for every file looked at.
    std::vector<char> chunk(std::min(kChunk, static_cast<size_t>(std::max(fileSize, 0LL)) + 1));
    bool atEnd = false;
    in.clear();
    in.seekg(0);
    while (!atEnd) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<size_t>(in.gcount());
        atEnd = got < chunk.size();
        buffer.append(chunk.data(), got);
        if (result.pdfHeader < 0 && bufferStart < kHeaderWindow) {
            const size_t header = buffer.find("%PDF-");
            if (header != std::string::npos && bufferStart + static_cast<long long>(header) < kHeaderWindow)
                result.pdfHeader = bufferStart + static_cast<long long>(header);
        }
        const size_t limit = atEnd ? buffer.size() : (buffer.size() > 8 ? buffer.size() - 8 : 0);
        for (size_t at = buffer.find("obj", from); at != std::string::npos && at < limit; at = buffer.find("obj", at + 1))
            CheckHeader(buffer, at, bufferStart, result);
        for (size_t at = buffer.find("trailer", from); at != std::string::npos && at < limit;
             at = buffer.find("trailer", at + 1)) {
            const bool starts = at > 0 ? IsBoundary(buffer[at - 1]) : bufferStart == 0;
            const bool ends = at + 7 >= buffer.size() || IsBoundary(buffer[at + 7]);
            if (starts && ends)
                result.trailers.push_back(bufferStart + static_cast<long long>(at) + 7);
        }
        for (size_t at = buffer.find("xref", from); at != std::string::npos && at < limit; at = buffer.find("xref", at + 1)) {
            // Not "startxref", nor a name such as /XRefStm (case differs anyway).
            const bool starts = at > 0 ? IsBoundary(buffer[at - 1]) : bufferStart == 0;
            if (starts && at + 4 < buffer.size() && IsSpace(buffer[at + 4]))
                result.tables.push_back(bufferStart + static_cast<long long>(at));
        }
        const size_t keepFrom = limit > kLookBehind ? limit - kLookBehind : 0;
        buffer.erase(0, keepFrom);
        bufferStart += static_cast<long long>(keepFrom);
        from = limit - keepFrom;
    }
    return result;
}

// Objects the file's own table places under a header a stray byte spoilt,
// which the scan does not find: added at the table's word. Only where the
// keyword is intact, after which the lenient reading of the value starts.
void AddSpoiltListedHeaders(const InputFile& file, const std::map<pdf_objnum, XrefEntry>* listed, ScanResult& scan)
{
    if (!listed)
        return;
    std::set<long long> found;
    for (const Header& header : scan.headers)
        found.insert(header.offset);
    const size_t before = scan.headers.size();
    for (const auto& [number, entry] : *listed) {
        if (entry.kind != XrefEntry::Kind::Direct || found.count(entry.offset) ||
            !bytes::ValueAfterDamagedHeader(file.Bytes(), entry.offset, PdfReference(number, entry.generation)))
            continue;
        const std::string numbers = std::to_string(number) + " " + std::to_string(entry.generation) + " ";
        char keyword[3];
        if (file.Bytes().Read(entry.offset + static_cast<long long>(numbers.size()), keyword, 3) == 3 &&
            std::string_view(keyword, 3) == "obj")
            scan.headers.push_back({number, entry.generation, entry.offset});
    }
    if (scan.headers.size() != before)
        std::sort(scan.headers.begin(), scan.headers.end(),
                  [](const Header& a, const Header& b) { return a.offset < b.offset; });
}

std::string ReadBytes(std::istream& in, long long offset, size_t length)
{
    std::string bytes(length, '\0');
    in.clear();
    in.seekg(offset);
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Where the data before "endstream" at `endstream` ends: before its end of
// line, never before `dataStart`.
long long DataEndBeforeKeyword(std::istream& in, long long dataStart, long long endstream)
{
    const std::string before =
        ReadBytes(in, std::max(dataStart, endstream - 2), static_cast<size_t>(std::min(2LL, endstream - dataStart)));
    return endstream - static_cast<long long>(bytes::EndOfLineBefore(before));
}

// Finds "endstream" at or after `from`; remembers the last answer, because
// many broken streams in a row would otherwise each read to the end.
class EndstreamFinder
{
public:
    explicit EndstreamFinder(std::istream& in) : m_in(in) {}

    long long Find(long long from)
    {
        if (m_searchedFrom >= 0 && from >= m_searchedFrom && (m_found < 0 || from <= m_found))
            return m_found;
        constexpr size_t kKeyword = 9;
        std::string buffer;
        long long bufferStart = from;
        std::vector<char> chunk(1 << 16);
        m_in.clear();
        m_in.seekg(from);
        m_searchedFrom = from;
        m_found = -1;
        while (m_in) {
            m_in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const auto got = static_cast<size_t>(m_in.gcount());
            if (got == 0)
                break;
            buffer.append(chunk.data(), got);
            const size_t at = buffer.find("endstream");
            if (at != std::string::npos) {
                m_found = bufferStart + static_cast<long long>(at);
                break;
            }
            const size_t keep = std::min(buffer.size(), kKeyword - 1);
            bufferStart += static_cast<long long>(buffer.size() - keep);
            buffer.erase(0, buffer.size() - keep);
        }
        return m_found;
    }

private:
    std::istream& m_in;
    long long m_searchedFrom = -1;
    long long m_found = -1;
};

struct Definition
{
    pdf_objnum number = 0;
    pdf_gennum generation = 0;
    long long position = 0;   // file order: the header, or the object stream's header
    long long offset = -1;    // "N G obj" of a direct object
    pdf_objnum container = 0; // the object stream holding it
    long index = 0;           // its place in that stream
    bool catalog = false;     // a dictionary of /Type /Catalog with /Pages
    std::string repaired;     // a damaged object as read leniently, for the update
};

// A number an update's section marks free: definitions before that section
// of a generation below the entry's are deleted objects.
struct FreeEntry
{
    pdf_objnum number = 0;
    pdf_gennum generation = 0;
    long long position = 0; // where the section stands in the file
};

struct StreamExtent
{
    long long dataStart = 0;
    long long dataEnd = 0;
    long long endstream = 0;
};

// A direct object that parsed, with what the reconstruction needs of it.
struct ParsedObject
{
    Definition definition;
    std::optional<StreamExtent> stream;
    std::unique_ptr<PdfObject> dictionary; // kept for object and cross-reference streams, the catalog, /Info, /Encrypt
    bool infoLike = false;
    bool encryptionLike = false;
    bool objectStream = false;
    bool xrefStream = false;
};

bool HasName(const PdfDictionary& dictionary, const char* key, const char* value)
{
    const PdfObject* entry = dictionary.GetKey(PdfName(key));
    return entry && entry->IsName() && entry->GetName() == PdfName(value);
}

long long SkipEol(std::istream& in, long long at)
{
    const std::string next = ReadBytes(in, at, 2);
    if (!next.empty() && next[0] == '\r')
        return at + (next.size() > 1 && next[1] == '\n' ? 2 : 1);
    if (!next.empty() && next[0] == '\n')
        return at + 1;
    return at;
}

// A stream whose "endstream" is gone, with another object after it: its
// data ends at its declared length or where that object's text begins
// (before the "endobj" that closes this one), whichever comes first.
long long DataEndBeforeNextObject(std::istream& in, long long dataStart, long long nextHeader, const PdfObject* length)
{
    long long end = nextHeader;
    const long long window = std::min(nextHeader - dataStart, 64LL);
    const std::string tail = ReadBytes(in, nextHeader - window, static_cast<size_t>(window));
    if (const size_t endobj = tail.rfind("endobj"); endobj != std::string::npos)
        end = nextHeader - window + static_cast<long long>(endobj);
    if (length && length->IsNumber() && length->GetNumber() >= 0 && dataStart + length->GetNumber() < end)
        end = dataStart + length->GetNumber();
    return std::max(end, dataStart);
}

// Where the stream's data ends; the declared /Length when it leads to
// "endstream", otherwise the data runs up to the next "endstream" (unless
// that belongs to a later object).
std::optional<StreamExtent> LocateStreamData(std::istream& in, const PdfObject& dictionary, long long keywordEnd,
                                             long long nextHeader, long long fileSize, EndstreamFinder& finder,
                                             bool& lengthWrong)
{
    // As PoDoFo reads it: spaces, then one end of line.
    long long dataStart = keywordEnd;
    while (ReadBytes(in, dataStart, 1) == " ")
        ++dataStart;
    dataStart = SkipEol(in, dataStart);
    lengthWrong = false;
    const PdfObject* length = dictionary.GetDictionary().GetKey(PdfName::KeyLength);
    // A declared length beyond the file's end is not believed.
    if (length && length->IsNumber() && (length->GetNumber() < 0 || length->GetNumber() > fileSize))
        length = nullptr;
    if (length && length->IsNumber()) {
        const long long end = dataStart + length->GetNumber();
        const std::string after = ReadBytes(in, end, 16);
        const size_t keyword = after.find_first_not_of(" \t\r\n\f");
        if (keyword != std::string::npos && after.compare(keyword, 9, "endstream") == 0)
            return StreamExtent{dataStart, end, end + static_cast<long long>(keyword)};
    }
    const long long endstream = finder.Find(dataStart);
    if (endstream > nextHeader || (endstream < 0 && nextHeader < fileSize)) {
        const long long end = DataEndBeforeNextObject(in, dataStart, nextHeader, length);
        lengthWrong = !(length && length->IsNumber() && length->GetNumber() == end - dataStart);
        return StreamExtent{dataStart, end, end};
    }
    if (endstream < 0) {
        // Cut off: the data runs to its declared end or to the file's.
        long long end = fileSize;
        if (length && length->IsNumber())
            end = std::min(end, dataStart + length->GetNumber());
        if (end < dataStart)
            return std::nullopt;
        lengthWrong = !(length && length->IsNumber() && length->GetNumber() == end - dataStart);
        return StreamExtent{dataStart, end, end};
    }
    const long long end = DataEndBeforeKeyword(in, dataStart, endstream);
    lengthWrong = !(length && length->IsReference());
    if (length && length->IsNumber() && length->GetNumber() == end - dataStart)
        lengthWrong = false;
    return StreamExtent{dataStart, end, endstream};
}

void Describe(const PdfVariant& object, ParsedObject& parsed);

Definition DirectDefinition(const Header& header)
{
    Definition definition;
    definition.number = header.number;
    definition.generation = header.generation;
    definition.position = header.offset;
    definition.offset = header.offset;
    return definition;
}

bool ParseDirect(std::istream& in, long long fileSize, PdfVecObjects& scratch, const Header& header, long long nextHeader,
                 EndstreamFinder& finder, ParsedObject& parsed, std::map<PdfReference, pdf_int64>& streamLengths)
{
    // Parsed from the bytes up to the next object's header only: an object
    // left open (a string never closed) must not make this read the rest of
    // the file, once for every such object.
    const long long windowEnd = std::min({nextHeader, fileSize, header.offset + kMaxObjectText});
    std::istringstream window(ReadBytes(in, header.offset, static_cast<size_t>(std::max(0LL, windowEnd - header.offset))));
    const PdfRefCountedInputDevice device = bytes::GuardedDevice(&window);
    const PdfRefCountedBuffer buffer(4096);
    PdfParserObject object(&scratch, device, buffer, 0);
    object.SetLoadOnDemand(false);
    try {
        object.ParseFile(nullptr, false);
    } catch (const PdfError&) {
        return false;
    }
    const PdfReference reference(header.number, header.generation);
    if (object.Reference() != reference)
        return false;
    parsed.definition = DirectDefinition(header);
    if (!object.IsDictionary())
        return true;
    if (object.HasStreamToParse()) {
        const long long keywordEnd = header.offset + device.Device()->Tell();
        bool lengthWrong = false;
        parsed.stream = LocateStreamData(in, object, keywordEnd, nextHeader, fileSize, finder, lengthWrong);
        if (!parsed.stream)
            return false;
        if (lengthWrong)
            streamLengths[reference] = parsed.stream->dataEnd - parsed.stream->dataStart;
        else
            streamLengths.erase(reference);
    }
    Describe(object, parsed);
    return true;
}

// The facts the reconstruction needs of a dictionary; kept whole when it matters.
void Describe(const PdfVariant& object, ParsedObject& parsed)
{
    const PdfDictionary& dictionary = object.GetDictionary();
    if (parsed.stream) {
        parsed.objectStream = HasName(dictionary, "Type", "ObjStm");
        parsed.xrefStream = HasName(dictionary, "Type", "XRef");
    }
    parsed.definition.catalog = HasName(dictionary, "Type", "Catalog") && dictionary.HasKey(PdfName("Pages"));
    parsed.infoLike = !dictionary.HasKey(PdfName::KeyType) && !parsed.stream &&
                      (dictionary.HasKey(PdfName("Producer")) || dictionary.HasKey(PdfName("Creator")) ||
                       dictionary.HasKey(PdfName("CreationDate")) || dictionary.HasKey(PdfName("ModDate")));
    parsed.encryptionLike = HasName(dictionary, "Filter", "Standard") && dictionary.HasKey(PdfName("O")) &&
                            dictionary.HasKey(PdfName("U"));
    if (parsed.objectStream || parsed.xrefStream || parsed.definition.catalog || parsed.infoLike || parsed.encryptionLike)
        parsed.dictionary = std::make_unique<PdfObject>(object);
}


// An object PoDoFo cannot parse, read leniently: its repaired text (with its
// stream data, if any) goes into the in-memory update.
bool RepairDirect(std::istream& in, long long fileSize, const Header& header, long long nextHeader,
                  EndstreamFinder& finder, ParsedObject& parsed)
{
    const long long limit = std::min({nextHeader, fileSize, header.offset + kMaxRepairedText});
    const std::string text = ReadBytes(in, header.offset, static_cast<size_t>(std::max(0LL, limit - header.offset)));
    const size_t keyword = text.find("obj");
    if (keyword == std::string::npos)
        return false;
    const size_t bodyStart = keyword + 3;
    const std::optional<LenientValue> value = ReadLenientValue(std::string_view(text).substr(bodyStart));
    if (!value)
        return false;
    std::unique_ptr<PdfVariant> repaired = ParseRepairedValue(value->text);
    if (!repaired)
        return false;
    // Damage inside an object is read past; an object cut off (open at the
    // file's end, or without endobj and not closed before the next object)
    // is not completed by guessing.
    const bool endobj = text.find("endobj", bodyStart + value->end) != std::string::npos;
    if (!endobj && !(value->complete && nextHeader < fileSize))
        return false;
    parsed.definition = DirectDefinition(header);
    std::string data;
    const size_t after = text.find_first_not_of(" \t\r\n\f", bodyStart + value->end);
    if (repaired->IsDictionary() && after != std::string::npos && text.compare(after, 6, "stream") == 0) {
        long long dataStart = SkipEol(in, header.offset + static_cast<long long>(after) + 6);
        long long endstream = finder.Find(dataStart);
        long long dataEnd = endstream;
        const PdfObject* length = repaired->GetDictionary().GetKey(PdfName::KeyLength);
        if (endstream > nextHeader || (endstream < 0 && nextHeader < fileSize)) {
            // The keyword is gone; the next one belongs to another object.
            dataEnd = endstream = DataEndBeforeNextObject(in, dataStart, nextHeader, length);
        } else {
            if (endstream < 0 || endstream - dataStart > kMaxRepairedStream)
                return false;
            dataEnd = DataEndBeforeKeyword(in, dataStart, endstream);
        }
        if (dataEnd - dataStart > kMaxRepairedStream)
            return false;
        data = ReadBytes(in, dataStart, static_cast<size_t>(dataEnd - dataStart));
        repaired->GetDictionary().AddKey(PdfName::KeyLength, static_cast<pdf_int64>(data.size()));
        parsed.stream = StreamExtent{dataStart, dataEnd, endstream};
    }
    std::string serialized;
    try {
        serialized = Serialized(PdfObject(*repaired));
    } catch (const PdfError&) {
        return false; // a value PoDoFo reads but cannot write (such as an over-long name)
    }
    parsed.definition.repaired = std::to_string(header.number) + " " + std::to_string(header.generation) + " obj\n" +
                                 serialized + (parsed.stream ? "\nstream\n" + data + "\nendstream" : "") + "\nendobj\n";
    if (repaired->IsDictionary())
        Describe(*repaired, parsed);
    return true;
}

// The objects an unencrypted object stream holds, read from its own header.
void ReadObjectStream(std::istream& in, const ParsedObject& stream, bytes::InflateBudget& budget,
                      std::vector<Definition>& definitions)
{
    const PdfDictionary& dictionary = stream.dictionary->GetDictionary();
    const PdfObject* count = dictionary.GetKey(PdfName("N"));
    const PdfObject* first = dictionary.GetKey(PdfName("First"));
    if (!count || !count->IsNumber() || !first || !first->IsNumber() || dictionary.HasKey(PdfName("DecodeParms")))
        return;
    const auto& extent = *stream.stream;
    if (extent.dataEnd - extent.dataStart > kMaxObjectStream)
        return;
    std::string data = ReadBytes(in, extent.dataStart, static_cast<size_t>(extent.dataEnd - extent.dataStart));
    bytes::DecodedChain decoded = bytes::DecodeChain(data, bytes::FilterNames(dictionary), budget);
    if (!bytes::KnownWithinBudget(decoded))
        return; // its members stay unlisted: the parser never decodes it
    data = std::move(decoded.data); // what decodes of a damaged stream still lists objects
    const long long firstOffset = first->GetNumber();
    if (firstOffset < 0 || firstOffset > static_cast<long long>(data.size()) || count->GetNumber() < 0)
        return;
    const char* cursor = data.c_str();
    const char* const headerEnd = data.c_str() + firstOffset;
    std::vector<std::pair<pdf_objnum, long long>> entries;
    for (long long i = 0; i < count->GetNumber(); ++i) {
        char* end = nullptr;
        const unsigned long long number = std::strtoull(cursor, &end, 10);
        if (end == cursor || end > headerEnd)
            break;
        cursor = end;
        const unsigned long long offset = std::strtoull(cursor, &end, 10);
        if (end == cursor || end > headerEnd)
            break;
        cursor = end;
        if (number == 0 || number > static_cast<unsigned long long>(PdfParser::GetMaxObjectCount()) ||
            offset > data.size())
            break;
        entries.emplace_back(static_cast<pdf_objnum>(number), static_cast<long long>(offset));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        Definition definition;
        definition.number = entries[i].first;
        definition.position = stream.definition.offset;
        definition.container = stream.definition.number;
        definition.index = static_cast<long>(i);
        const long long from = firstOffset + entries[i].second;
        const long long to = i + 1 < entries.size() ? firstOffset + entries[i + 1].second : static_cast<long long>(data.size());
        if (from < to && to <= static_cast<long long>(data.size())) {
            const std::string_view text(data.data() + from, static_cast<size_t>(to - from));
            if (text.find("/Catalog") != std::string_view::npos) {
                const auto value = ParseRepairedValue(text);
                definition.catalog = value && value->IsDictionary() && HasName(value->GetDictionary(), "Type", "Catalog") &&
                                     value->GetDictionary().HasKey(PdfName("Pages"));
            }
        }
        definitions.push_back(definition);
    }
}

// Objects in object streams as a surviving cross-reference stream lists them.
void ReadXrefStream(std::istream& in, const ParsedObject& xref, bytes::InflateBudget& budget,
                    std::vector<Definition>& definitions, std::vector<FreeEntry>& freed)
{
    try {
        PdfVecObjects scratch;
        const auto parsed = ParseObjectAt(in, scratch, static_cast<pdf_long>(xref.definition.offset), false);
        const bytes::DecodedChain decoded = bytes::DecodeStreamData(*parsed, budget);
        if (!bytes::KnownWithinBudget(decoded))
            return; // a damaged stream still lists what decodes of it
        const bool trailerOfItsOwn = parsed->GetDictionary().HasKey(PdfName("Root"));
        for (const XrefStreamRow& row : XrefStreamRows(parsed->GetDictionary(), decoded.data.data(), decoded.data.size())) {
            // A stream beside a hybrid file's table (no trailer of its own) frees nothing.
            if (row.type == 0 && trailerOfItsOwn && row.number > 0 && row.third > 0 && row.third <= 65535)
                freed.push_back({row.number, static_cast<pdf_gennum>(row.third), xref.definition.offset});
            if (row.type != 2 || row.number == 0 || row.second <= 0 || row.second > PdfParser::GetMaxObjectCount())
                continue;
            Definition definition;
            definition.number = row.number;
            definition.container = static_cast<pdf_objnum>(row.second);
            definition.index = static_cast<long>(row.third);
            definitions.push_back(definition); // positioned once the containers are known
        }
    } catch (const PdfError&) {
    }
}

// Phase 2: every direct object that parses (or can be read leniently), in
// file order; a header inside another stream's data is not an object.
struct DirectObjects
{
    std::vector<ParsedObject> objects;
    std::vector<std::pair<long long, long long>> streamRanges; // data start and end, in file order
    std::map<PdfReference, pdf_int64> streamLengths;

    bool InsideStream(long long offset) const
    {
        auto it = std::upper_bound(streamRanges.begin(), streamRanges.end(), std::make_pair(offset, LLONG_MAX));
        return it != streamRanges.begin() && offset < std::prev(it)->second;
    }
};

DirectObjects ReadDirectObjects(std::istream& in, long long fileSize, const ScanResult& scan)
{
    DirectObjects found;
    PdfVecObjects scratch;
    EndstreamFinder finder(in);
    long long skipUntil = 0;
    for (size_t i = 0; i < scan.headers.size(); ++i) {
        const Header& header = scan.headers[i];
        if (header.offset < skipUntil)
            continue;
        ParsedObject parsed;
        const long long nextHeader = i + 1 < scan.headers.size() ? scan.headers[i + 1].offset : fileSize;
        if (!ParseDirect(in, fileSize, scratch, header, nextHeader, finder, parsed, found.streamLengths) &&
            !RepairDirect(in, fileSize, header, nextHeader, finder, (parsed = ParsedObject{}, parsed)))
            continue;
        if (parsed.stream) {
            // A stream cut short before the next object does not hide it.
            skipUntil = std::min(parsed.stream->endstream + 9, nextHeader);
            found.streamRanges.emplace_back(parsed.stream->dataStart, parsed.stream->endstream);
        }
        found.objects.push_back(std::move(parsed));
    }
    return found;
}

// Phase 3: the trailer, each entry from the newest "trailer" dictionary or
// cross-reference stream that has it (a linearized file's last trailer may
// lack what its first-page trailer holds). Nothing when none survives.
// Where the trailer dictionary after `at` must have ended: at the next
// "trailer" keyword or object header. A dictionary left open (a string
// never closed) is then read only up to there, not to the end of the file
// once for each of thousands of keywords.
long long TrailerWindowEnd(const ScanResult& scan, long long at, long long fileSize)
{
    long long end = std::min(fileSize, at + kMaxRepairedText);
    const auto trailer = std::upper_bound(scan.trailers.begin(), scan.trailers.end(), at);
    if (trailer != scan.trailers.end())
        end = std::min(end, *trailer - 7);
    const auto header = std::upper_bound(scan.headers.begin(), scan.headers.end(), at,
                                         [](long long offset, const Header& h) { return offset < h.offset; });
    if (header != scan.headers.end())
        end = std::min(end, header->offset);
    return std::max(end, at);
}

// The dictionary after a "trailer" keyword; read leniently when a stray
// byte makes a token of its own there (the keys around it stay).
std::unique_ptr<PdfObject> TrailerDictionary(const std::string& text, PdfVecObjects& scratch)
{
    const auto parse = [&scratch](const std::string& value) -> std::unique_ptr<PdfObject> {
        try {
            std::istringstream window(value);
            const auto parsed = ParseObjectAt(window, scratch, 0, true);
            if (parsed->IsDictionary())
                return std::make_unique<PdfObject>(static_cast<const PdfVariant&>(*parsed));
        } catch (const PdfError&) {
        }
        return nullptr;
    };
    if (std::unique_ptr<PdfObject> trailer = parse(text))
        return trailer;
    const std::optional<LenientValue> lenient = ReadLenientValue(text);
    return lenient && lenient->complete ? parse(lenient->text) : nullptr;
}

std::optional<PdfObject> MergeTrailers(std::istream& in, long long fileSize, const ScanResult& scan,
                                       const DirectObjects& found)
{
    PdfVecObjects scratch;
    std::vector<std::pair<long long, std::unique_ptr<PdfObject>>> trailers;
    for (const long long at : scan.trailers) {
        if (found.InsideStream(at))
            continue;
        const std::string text = ReadBytes(in, at, static_cast<size_t>(TrailerWindowEnd(scan, at, fileSize) - at));
        if (std::unique_ptr<PdfObject> trailer = TrailerDictionary(text, scratch))
            trailers.emplace_back(at, std::move(trailer));
    }
    for (const ParsedObject& object : found.objects)
        if (object.xrefStream)
            trailers.emplace_back(object.definition.offset, std::make_unique<PdfObject>(*object.dictionary));
    if (trailers.empty())
        return std::nullopt;
    std::stable_sort(trailers.begin(), trailers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    PdfObject merged{PdfDictionary()};
    for (auto it = trailers.rbegin(); it != trailers.rend(); ++it)
        for (const char* key : {"Root", "Info", "Encrypt", "ID"})
            if (const PdfObject* value = DirectEntry(it->second.get(), key); value && !merged.GetDictionary().HasKey(PdfName(key)))
                merged.GetDictionary().AddKey(PdfName(key), *value);
    return merged;
}

using Table = std::map<pdf_objnum, Definition>;

// Whether a definition is the one a readable table lists for its number.
bool Listed(const Definition& definition, const XrefEntry& entry)
{
    if (entry.kind == XrefEntry::Kind::Direct)
        return !definition.container && definition.offset == entry.offset && definition.generation == entry.generation;
    return entry.kind == XrefEntry::Kind::InStream && definition.container == entry.container &&
           definition.index == entry.index;
}

// The free entries of the classic tables still in the bytes (their offsets
// may be wrong, which numbers they free is not). A hybrid file's table
// marks free what its cross-reference stream lists, so it frees nothing.
// Only the newest tables after `firstSection` are read, each from its own
// bytes (up to the next table or object): a file of many "xref" keywords
// must not make this read it many times over.
std::vector<FreeEntry> TableFreeEntries(std::istream& in, long long fileSize, const ScanResult& scan,
                                        const DirectObjects& found, long long firstSection)
{
    std::vector<long long> tables;
    for (const long long at : scan.tables)
        if (at > firstSection && !found.InsideStream(at))
            tables.push_back(at);
    if (tables.size() > kMaxUpdateTables)
        tables.erase(tables.begin(), tables.end() - static_cast<long>(kMaxUpdateTables));
    std::vector<FreeEntry> freed;
    for (size_t i = 0; i < tables.size(); ++i) {
        const long long at = tables[i];
        long long end = std::min({fileSize, at + kMaxTableText, i + 1 < tables.size() ? tables[i + 1] : fileSize});
        const auto header = std::upper_bound(scan.headers.begin(), scan.headers.end(), at,
                                             [](long long offset, const Header& h) { return offset < h.offset; });
        if (header != scan.headers.end())
            end = std::min(end, header->offset);
        const std::string text = ReadBytes(in, at, static_cast<size_t>(end - at));
        const size_t trailer = text.rfind("trailer");
        if (trailer == std::string::npos || text.find("/XRefStm", trailer) != std::string::npos)
            continue;
        std::istringstream window(text);
        const std::optional<std::map<pdf_objnum, XrefEntry>> rows = ReadXrefTableRows(window, end - at);
        if (!rows)
            continue;
        for (const auto& [number, entry] : *rows)
            if (entry.kind == XrefEntry::Kind::Free && entry.generation > 0)
                freed.push_back({number, entry.generation, at});
    }
    return freed;
}

// Definitions an update deleted: a section after the file's first one
// marks the number free with a newer generation. (The first section's
// free entries free nothing it follows: that is damage, not a deletion.)
// What the file's own readable chain lists stays: the chain is the truth.
void DropFreed(std::vector<Definition>& definitions, const std::vector<FreeEntry>& freed, long long firstSection,
               const std::map<pdf_objnum, XrefEntry>* listed)
{
    std::map<pdf_objnum, std::vector<const FreeEntry*>> byNumber;
    for (const FreeEntry& entry : freed)
        if (entry.position > firstSection)
            byNumber[entry.number].push_back(&entry);
    const auto deleted = [&](const Definition& definition) {
        if (listed) {
            const auto entry = listed->find(definition.number);
            if (entry != listed->end() && Listed(definition, entry->second))
                return false;
        }
        const auto entries = byNumber.find(definition.number);
        return entries != byNumber.end() &&
               std::any_of(entries->second.begin(), entries->second.end(), [&](const FreeEntry* entry) {
                   return entry->position > definition.position && entry->generation > definition.generation;
               });
    };
    definitions.erase(std::remove_if(definitions.begin(), definitions.end(), deleted), definitions.end());
}


// Phase 4: one definition per number. The last in file order wins, as in an
// incremental update, except where a readable table lists one: an object
// that no table lists never replaces one that a table does.
Table BuildTable(std::istream& in, long long fileSize, const DirectObjects& found, const ScanResult& scan, bool encrypted,
                 const std::map<pdf_objnum, XrefEntry>* listed, bytes::InflateBudget& budget)
{
    std::vector<Definition> definitions;
    std::map<pdf_objnum, long long> containers; // valid object streams and where they stand
    for (const ParsedObject& object : found.objects) {
        definitions.push_back(object.definition);
        if (object.objectStream && object.definition.generation == 0)
            containers[object.definition.number] = object.definition.offset;
    }
    std::vector<Definition> inStreams;
    long long firstSection = LLONG_MAX;
    for (const long long at : scan.tables)
        if (!found.InsideStream(at))
            firstSection = std::min(firstSection, at);
    for (const ParsedObject& object : found.objects)
        if (object.xrefStream)
            firstSection = std::min(firstSection, object.definition.offset);
    std::vector<FreeEntry> freed = TableFreeEntries(in, fileSize, scan, found, firstSection);
    for (const ParsedObject& object : found.objects)
        if (object.xrefStream)
            ReadXrefStream(in, object, budget, inStreams, freed);
    if (!encrypted)
        for (const ParsedObject& object : found.objects)
            if (object.objectStream && object.definition.generation == 0)
                ReadObjectStream(in, object, budget, inStreams);
    for (Definition& definition : inStreams) {
        const auto container = containers.find(definition.container);
        if (container == containers.end())
            continue;
        definition.position = container->second; // listed right after the stream's own header
        definitions.push_back(definition);
    }
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const Definition& a, const Definition& b) { return a.position < b.position; });
    DropFreed(definitions, freed, firstSection, listed);
    Table table;
    std::set<pdf_objnum> fromTable;
    for (const Definition& definition : definitions) {
        const auto entry = listed ? listed->find(definition.number) : std::map<pdf_objnum, XrefEntry>::const_iterator{};
        const bool isListed = listed && entry != listed->end() && Listed(definition, entry->second);
        const bool freed = listed && entry != listed->end() && entry->second.kind == XrefEntry::Kind::Free;
        if ((fromTable.count(definition.number) && !isListed) || freed)
            continue;
        table[definition.number] = definition;
        if (isListed)
            fromTable.insert(definition.number);
    }
    // Numbers far beyond the objects found come from damage, and would make
    // PoDoFo allocate for all numbers up to them.
    const pdf_objnum plausible = static_cast<pdf_objnum>(std::max<size_t>(100000, 16 * table.size()));
    table.erase(table.upper_bound(plausible), table.end());
    for (auto it = table.begin(); it != table.end();) {
        const bool listable = it->second.container          ? it->second.container <= kMaxXrefGeneration
                              : !it->second.repaired.empty() ? true
                                                             : it->second.offset >= std::max(scan.pdfHeader, 0LL);
        it = listable ? std::next(it) : table.erase(it);
    }
    return table;
}

// Phase 5: the encryption dictionary the trailer names, or, when no trailer
// survives to name one, one found in the file.
struct EncryptionChoice
{
    const PdfObject* named = nullptr;       // the trailer's /Encrypt entry
    const ParsedObject* found = nullptr;    // found without a trailer
    bool safe = true;                       // PoDoFo may build its handler from it
};

EncryptionChoice ChooseEncryption(const PdfObject* trailer, const DirectObjects& found, const Table& table,
                                  ReconstructionOptions options)
{
    EncryptionChoice choice;
    if (options.withoutEncryption)
        return choice;
    choice.named = DirectEntry(trailer, "Encrypt");
    if (choice.named && choice.named->IsNull())
        choice.named = nullptr;
    if (!DirectEntry(trailer, "Root"))
        for (const ParsedObject& object : found.objects)
            if (object.encryptionLike)
                choice.found = &object;
    // PoDoFo builds its handler from the encryption dictionary without
    // checking it: the rebuilt table must only lead to one the preflight
    // check would pass.
    if (choice.named && choice.named->IsDictionary())
        choice.safe = EncryptionDictionaryIsSafe(*choice.named);
    if (choice.named && choice.named->IsReference()) {
        const auto listed = table.find(choice.named->GetReference().ObjectNumber());
        if (listed != table.end()) {
            const auto object = std::find_if(found.objects.begin(), found.objects.end(), [&](const ParsedObject& candidate) {
                return candidate.definition.number == listed->second.number &&
                       candidate.definition.position == listed->second.position && !listed->second.container;
            });
            choice.safe = object != found.objects.end() && object->dictionary &&
                          EncryptionDictionaryIsSafe(*object->dictionary);
        }
    }
    if (choice.found && !EncryptionDictionaryIsSafe(*choice.found->dictionary))
        choice.safe = false;
    return choice;
}

// Phase 6: the catalog (the trailer's /Root if it names one, else the last
// one found) and the document information dictionary.
struct Roots
{
    PdfReference root;
    std::optional<PdfReference> info;
    bool rootFromTrailer = false;
};

std::optional<Roots> FindRoots(const PdfObject* trailer, const DirectObjects& found, const Table& table)
{
    Roots roots;
    const auto isCatalog = [&table](const PdfReference& reference) {
        const auto listed = table.find(reference.ObjectNumber());
        return listed != table.end() && listed->second.generation == reference.GenerationNumber() &&
               (listed->second.catalog || listed->second.container);
    };
    const PdfObject* named = DirectEntry(trailer, "Root");
    roots.rootFromTrailer = named && named->IsReference() && isCatalog(named->GetReference());
    if (roots.rootFromTrailer) {
        roots.root = named->GetReference();
    } else {
        long long latest = -1;
        for (const auto& [number, definition] : table)
            if (definition.catalog && definition.position > latest) {
                roots.root = PdfReference(number, definition.generation);
                latest = definition.position;
            }
        if (latest < 0)
            return std::nullopt;
    }
    if (const PdfObject* info = DirectEntry(trailer, "Info"); info && info->IsReference() && table.count(info->GetReference().ObjectNumber()))
        roots.info = info->GetReference();
    if (!roots.info && !DirectEntry(trailer, "Info"))
        for (const ParsedObject& object : found.objects)
            if (object.infoLike && table.count(object.definition.number) &&
                table.at(object.definition.number).position == object.definition.position)
                roots.info = PdfReference(object.definition.number, object.definition.generation);
    return roots;
}

// Whether a value names other objects (an encryption dictionary whose
// crypt filters are objects of their own).
bool HoldsReferences(const PdfObject& value, int depth = 0)
{
    if (value.IsReference())
        return true;
    if (depth > 8)
        return false;
    if (value.IsDictionary())
        for (const auto& [key, entry] : value.GetDictionary().GetKeys())
            if (HoldsReferences(*entry, depth + 1))
                return true;
    if (value.IsArray())
        for (const PdfObject& entry : value.GetArray())
            if (HoldsReferences(entry, depth + 1))
                return true;
    return false;
}

// The encryption dictionary as found, when it is known.
const PdfObject* EncryptionDictionaryFound(const EncryptionChoice& encryption, const DirectObjects& found)
{
    if (encryption.found)
        return encryption.found->dictionary.get();
    if (!encryption.named || !encryption.named->IsReference())
        return encryption.named;
    for (const ParsedObject& object : found.objects)
        if (object.definition.number == encryption.named->GetReference().ObjectNumber() && object.encryptionLike)
            return object.dictionary.get();
    return nullptr;
}

// The objects of an encrypted document the parser need not read: the
// direct ones found where they stand, object streams among them, other
// than the encryption dictionary. (The parser reads each one it lists and
// drops one with a string that does not decrypt.)
std::set<pdf_objnum> ToHandOver(const Table& table, const EncryptionChoice& encryption, const DirectObjects& found)
{
    // Its crypt filters in objects of their own: the decryption is made
    // from them before any object is listed, so the parser keeps them all.
    const PdfObject* dictionary = EncryptionDictionaryFound(encryption, found);
    if (!dictionary || HoldsReferences(*dictionary))
        return {};
    std::optional<pdf_objnum> encryptionNumber;
    if (encryption.named && encryption.named->IsReference())
        encryptionNumber = encryption.named->GetReference().ObjectNumber();
    else if (encryption.found)
        encryptionNumber = encryption.found->definition.number;
    std::set<pdf_objnum> numbers;
    for (const auto& [number, definition] : table)
        if (!definition.container && definition.repaired.empty() && definition.offset >= 0 &&
            number != encryptionNumber)
            numbers.insert(number);
    return numbers;
}

// In file offsets; only objects whose header stands where the table says.
std::vector<ObjectHandover::Entry> HandOverEntries(const InputFile& file, const Table& table,
                                                   const std::set<pdf_objnum>& numbers)
{
    std::vector<long long> starts;
    for (const auto& [number, definition] : table)
        if (!definition.container && definition.repaired.empty())
            starts.push_back(definition.offset);
    std::sort(starts.begin(), starts.end());
    std::vector<ObjectHandover::Entry> entries;
    for (const pdf_objnum number : numbers) {
        const Definition& definition = table.at(number);
        const std::optional<bytes::ObjectHeader> header = bytes::HeaderStartingAt(file.Bytes(), definition.offset);
        if (!header || header->reference != PdfReference(number, definition.generation))
            continue; // the parser reads it
        const auto next = std::upper_bound(starts.begin(), starts.end(), definition.offset);
        entries.push_back({header->reference, header->valueOffset, next == starts.end() ? file.Size() : *next});
    }
    return entries;
}

// The members of the object streams handed over, in number order.
std::vector<ObjectHandover::Member> HandOverMembers(const Table& table, const std::vector<ObjectHandover::Entry>& entries)
{
    std::set<pdf_objnum> handedOver;
    for (const ObjectHandover::Entry& entry : entries)
        handedOver.insert(entry.reference.ObjectNumber());
    std::vector<ObjectHandover::Member> members;
    for (const auto& [number, definition] : table)
        if (definition.container && definition.repaired.empty() && handedOver.count(definition.container))
            members.push_back({number, definition.container, definition.index});
    return members;
}

std::map<pdf_objnum, XrefEntry> EntriesOf(const Table& table)
{
    std::map<pdf_objnum, XrefEntry> entries;
    for (const auto& [number, definition] : table) {
        if (!definition.repaired.empty())
            continue;
        XrefEntry entry;
        entry.generation = definition.generation;
        if (definition.container) {
            entry.kind = XrefEntry::Kind::InStream;
            entry.container = definition.container;
            entry.index = definition.index;
        } else {
            entry.kind = XrefEntry::Kind::Direct;
            entry.offset = definition.offset;
        }
        entries[number] = entry;
    }
    return entries;
}

// Phase 7: the in-memory incremental update: repaired objects, the
// encryption dictionary when the trailer held it directly, one table with a
// subsection per run of numbers, and the new trailer.
ReconstructedXref BuildUpdate(const ScanResult& scan, long long fileSize, const Table& table, const EncryptionChoice& encryption,
                              const Roots& roots, const PdfObject* trailer, ReconstructionOptions options,
                              const std::set<pdf_objnum>& handedOver)
{
    ReconstructedXref result;
    InputView& view = result.view;
    if (scan.pdfHeader >= 0)
        view.fileStart = scan.pdfHeader;
    else
        view.prefix = "%PDF-1.4\n";
    std::string suffix = "\n";
    const long long suffixStart = view.ToView(fileSize);
    pdf_objnum size = table.empty() ? 1 : table.rbegin()->first + 1;
    PdfDictionary newTrailer;
    std::map<pdf_objnum, std::string> entries;
    char entry[40];
    for (const auto& [number, definition] : table) {
        if (!definition.repaired.empty()) {
            const long long at = suffixStart + static_cast<long long>(suffix.size());
            std::snprintf(entry, sizeof entry, "%010lld %05u n \n", at, static_cast<unsigned>(definition.generation));
            result.repairedInView[number] = at;
            suffix += definition.repaired;
        } else if (handedOver.count(number))
            std::snprintf(entry, sizeof entry, "0000000000 00001 f \n");
        else if (definition.container)
            std::snprintf(entry, sizeof entry, "%010ld %05u s \n", definition.index, static_cast<unsigned>(definition.container));
        else
            std::snprintf(entry, sizeof entry, "%010lld %05u n \n", view.ToView(definition.offset),
                          static_cast<unsigned>(definition.generation));
        entries[number] = entry;
    }
    if (encryption.named && encryption.named->IsDictionary()) {
        result.encryptionReference = PdfReference(size, 0);
        result.encryption = std::make_unique<PdfObject>(*encryption.named);
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", suffixStart + static_cast<long long>(suffix.size()));
        entries[size] = entry;
        suffix += std::to_string(size) + " 0 obj\n" + Serialized(*encryption.named) + "\nendobj\n";
        newTrailer.AddKey(PdfName("Encrypt"), result.encryptionReference);
        ++size;
    } else if (encryption.named) {
        newTrailer.AddKey(PdfName("Encrypt"), *encryption.named);
    } else if (encryption.found) {
        result.encryptionReference = PdfReference(encryption.found->definition.number, encryption.found->definition.generation);
        // The repairs after decryption read their settings from it.
        if (encryption.found->dictionary)
            result.encryption = std::make_unique<PdfObject>(*encryption.found->dictionary);
        newTrailer.AddKey(PdfName("Encrypt"), result.encryptionReference);
        result.encryptionFoundWithoutTrailer = true;
    } else if (options.withoutEncryption) {
        newTrailer.AddKey(PdfName("Encrypt"), PdfVariant());
    }

    const long long xrefOffset = suffixStart + static_cast<long long>(suffix.size());
    suffix += "xref\n0 1\n0000000000 65535 f \n";
    for (auto it = entries.begin(); it != entries.end();) {
        auto end = it;
        pdf_objnum next = it->first;
        while (end != entries.end() && end->first == next)
            ++end, ++next;
        suffix += std::to_string(it->first) + " " + std::to_string(next - it->first) + "\n";
        for (; it != end; ++it)
            suffix += it->second;
    }
    newTrailer.AddKey(PdfName::KeySize, static_cast<pdf_int64>(size));
    newTrailer.AddKey(PdfName("Root"), roots.root);
    if (roots.info)
        newTrailer.AddKey(PdfName("Info"), *roots.info);
    if (FirstIdentifierIn(trailer)) {
        newTrailer.AddKey(PdfName("ID"), *DirectEntry(trailer, "ID"));
    } else if (newTrailer.HasKey(PdfName("Encrypt")) && !options.withoutEncryption) {
        // Without an identifier the key is computed with an empty one, as other readers do.
        PdfArray empty;
        empty.push_back(PdfString(""));
        empty.push_back(PdfString(""));
        newTrailer.AddKey(PdfName("ID"), empty);
    }
    suffix += "trailer\n" + Serialized(PdfObject(newTrailer)) + "\nstartxref\n" + std::to_string(xrefOffset) +
              "\n%%EOF\n";
    view.suffix = std::move(suffix);
    result.trailerSurvived = roots.rootFromTrailer;
    return result;
}

} // namespace

std::optional<ReconstructedXref> ReconstructXref(const InputFile& file, ReconstructionOptions options)
{
    const std::unique_ptr<std::istream> stream = file.Open();
    std::istream& in = *stream;
    ScanResult scan = ScanFile(in, file.Size());
    AddSpoiltListedHeaders(file, options.listed, scan);
    DirectObjects found = ReadDirectObjects(in, file.Size(), scan);
    const std::optional<PdfObject> merged = MergeTrailers(in, file.Size(), scan, found);
    const PdfObject* trailer = merged ? &*merged : nullptr;
    const bool encrypted = !options.withoutEncryption &&
                           (DirectEntry(trailer, "Encrypt") || std::any_of(found.objects.begin(), found.objects.end(),
                                                                     [](const ParsedObject& o) { return o.encryptionLike; }));
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(file.Size());
    const Table table = BuildTable(in, file.Size(), found, scan, encrypted, options.listed, budget);
    const EncryptionChoice encryption = ChooseEncryption(trailer, found, table, options);
    if (!encryption.safe)
        return std::nullopt;
    const std::optional<Roots> roots = FindRoots(trailer, found, table);
    if (!roots)
        return std::nullopt;
    std::vector<ObjectHandover::Entry> handedOver;
    if (encrypted)
        handedOver = HandOverEntries(file, table, ToHandOver(table, encryption, found));
    std::vector<ObjectHandover::Member> members = HandOverMembers(table, handedOver);
    std::set<pdf_objnum> freeForTheParser;
    for (const ObjectHandover::Entry& entry : handedOver)
        freeForTheParser.insert(entry.reference.ObjectNumber());
    for (const ObjectHandover::Member& member : members)
        freeForTheParser.insert(member.number);
    ReconstructedXref result = BuildUpdate(scan, file.Size(), table, encryption, *roots, trailer, options, freeForTheParser);
    result.streamLengths = std::move(found.streamLengths);
    result.entries = EntriesOf(table);
    for (ObjectHandover::Entry& entry : handedOver) {
        entry.valueOffset = result.view.ToView(entry.valueOffset);
        entry.extentEnd = result.view.ToView(entry.extentEnd);
    }
    result.handedOver = std::move(handedOver);
    result.handedOverMembers = std::move(members);
    return result;
}

} // namespace heslovna
