#include "WrittenCopyCheck.h"

#include "reading/DocumentInspection.h"
#include "reading/ObjectLocator.h"
#include "reading/ReferenceSet.h"
#include "reading/bytes/CappedInflate.h"
#include "reading/bytes/PositionalFile.h"
#include "reading/bytes/ValueSyntax.h"
#include "security/ExactString.h"
#include "security/StandardCipher.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

namespace heslovna {

using namespace PoDoFo;
using standard_cipher::Bytes;

namespace {

[[noreturn]] void Fail(const char* why)
{
    throw VerificationFailed(why);
}

// Page tree nodes are small; a larger one is not read back. An object
// stream holds up to a quarter of a megabyte of objects and then one more,
// which may be large.
constexpr size_t kLargestTreeNode = 16u << 20;
constexpr size_t kLargestObjectStream = 64u << 20;

// Small reads at any place of the written file, each one system call of
// just its bytes.
class WrittenFile
{
public:
    explicit WrittenFile(const std::filesystem::path& path) : m_file(path) {}

    pdf_uint64 Size() const { return static_cast<pdf_uint64>(m_file.Size()); }

    std::string Read(pdf_uint64 offset, size_t length)
    {
        if (offset > Size())
            return std::string();
        length = static_cast<size_t>(std::min<pdf_uint64>(length, Size() - offset));
        std::string bytes(length, '\0');
        if (m_file.ReadAt(static_cast<long long>(offset), bytes.data(), length) != static_cast<long long>(length))
            Fail("output cannot be read back");
        return bytes;
    }

    struct DecodedStream
    {
        pdf_objnum number = 0;
        std::string data;
        size_t first = 0; // where the values start, after the header
        std::vector<std::pair<pdf_int64, pdf_int64>> entries; // the header's "number offset" pairs
    };
    // Object streams decoded lately: the page tree's nodes lie close.
    const DecodedStream* Decoded(pdf_objnum stream) const
    {
        for (const DecodedStream& decoded : m_decoded)
            if (decoded.number == stream)
                return &decoded;
        return nullptr;
    }
    const DecodedStream& KeepDecoded(DecodedStream decoded)
    {
        if (m_decoded.size() >= 4)
            m_decoded.erase(m_decoded.begin());
        m_decoded.push_back(std::move(decoded));
        return m_decoded.back();
    }

private:
    bytes::PositionalFile m_file;
    std::vector<DecodedStream> m_decoded;
};

// Where the written objects lie, in file order: each ends where the next
// begins, the last where the table does.
class ObjectBounds
{
public:
    struct Start
    {
        pdf_uint64 offset = 0;
        pdf_objnum number = 0;
        pdf_gennum generation = 0;
        bool operator<(const Start& other) const { return offset < other.offset; }
    };

    explicit ObjectBounds(const WrittenLayout& layout) : m_tableOffset(layout.tableOffset)
    {
        m_starts.reserve(layout.objects.size());
        for (const auto& [number, object] : layout.objects)
            if (!object.stream)
                m_starts.push_back({object.offset, number, object.generation});
        std::sort(m_starts.begin(), m_starts.end());
    }

    const std::vector<Start>& InFileOrder() const { return m_starts; }

    pdf_uint64 EndAt(size_t index) const
    {
        return index + 1 < m_starts.size() ? m_starts[index + 1].offset : m_tableOffset;
    }

    // The end of the object that starts at `offset`.
    pdf_uint64 EndOf(pdf_uint64 offset) const
    {
        const auto found = std::lower_bound(m_starts.begin(), m_starts.end(), Start{offset, 0, 0});
        return EndAt(static_cast<size_t>(found - m_starts.begin()));
    }

private:
    std::vector<Start> m_starts;
    pdf_uint64 m_tableOffset;
};

// The bytes of one object of the written file, from its table entry to
// where the next object begins; nothing when the table lists no such
// object.
std::optional<std::string> PackedObjectText(WrittenFile& file, const WrittenLayout& layout,
                                            const ObjectBounds& bounds, const PdfReference& reference,
                                            const WrittenObject& packed);

std::optional<std::string> ObjectText(WrittenFile& file, const WrittenLayout& layout,
                                      const ObjectBounds& bounds, const PdfReference& reference,
                                      size_t largest = kLargestTreeNode)
{
    const auto object = layout.objects.find(reference.ObjectNumber());
    if (object == layout.objects.end() || object->second.generation != reference.GenerationNumber())
        return std::nullopt;
    if (object->second.stream)
        return PackedObjectText(file, layout, bounds, reference, object->second);
    const pdf_uint64 end = bounds.EndOf(object->second.offset);
    if (end - object->second.offset > largest)
        Fail("output object too large to check");
    return file.Read(object->second.offset, static_cast<size_t>(end - object->second.offset));
}

// A dictionary the writer wrote without strings (an object stream's or
// the table's), parsed by PoDoFo from its bytes.
std::unique_ptr<PdfObject> ParseDictionary(const std::string& text)
{
    std::istringstream bytes(text + "\nendobj\n");
    PdfVecObjects scratch;
    try {
        const std::unique_ptr<PdfParserObject> parsed = ParseObjectAt(bytes, scratch, 0, false);
        if (!parsed->IsDictionary())
            Fail("output object does not parse");
        return std::make_unique<PdfObject>(parsed->Reference(), static_cast<const PdfVariant&>(*parsed));
    } catch (const PdfError&) {
        Fail("output object does not parse");
    }
}

pdf_int64 NumberIn(const PdfObject& dictionary, const char* key)
{
    const PdfObject* value = dictionary.GetDictionary().GetKey(PdfName(key));
    if (!value || !value->IsNumber() || value->GetNumber() < 0)
        Fail("output object does not parse");
    return value->GetNumber();
}

// An object stream of the written file decoded: decrypted with its own
// key when the copy is encrypted, then inflated.
WrittenFile::DecodedStream DecodedObjectStream(WrittenFile& file, const WrittenLayout& layout,
                                               const ObjectBounds& bounds, pdf_objnum number)
{
    const std::optional<std::string> text =
        ObjectText(file, layout, bounds, PdfReference(number, 0), kLargestObjectStream);
    static const std::string kData = "\nstream\n";
    static const std::string kEnd = "\nendstream\nendobj\n";
    const size_t dataAt = text ? text->find(kData) : std::string::npos;
    if (dataAt == std::string::npos)
        Fail("output object stream does not read back");
    const std::unique_ptr<PdfObject> dictionary = ParseDictionary(text->substr(0, dataAt));
    const auto first = static_cast<size_t>(NumberIn(*dictionary, "First"));
    const size_t length = static_cast<size_t>(NumberIn(*dictionary, "Length"));
    const size_t start = dataAt + kData.size();
    if (dictionary->Reference() != PdfReference(number, 0) || start + length + kEnd.size() != text->size() ||
        text->compare(start + length, kEnd.size(), kEnd) != 0)
        Fail("output object stream does not read back");
    std::string data = text->substr(start, length);
    if (layout.keys) {
        const Bytes key = standard_cipher::ObjectKey(layout.keys->fileKey, PdfReference(number, 0),
                                                     layout.keys->fileKey.size() == 32 ? 6 : 4, true);
        const standard_cipher::AesDecrypted plain =
            standard_cipher::AesCbcDecrypt(key, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        if (!plain.padded)
            Fail("output object stream does not decrypt");
        data.assign(plain.plain.begin(), plain.plain.end());
    }
    bytes::InflateBudget budget(kLargestObjectStream, kLargestObjectStream);
    bytes::Inflated inflated = bytes::InflateCapped(data, budget);
    if (inflated.status != bytes::Inflated::Status::Complete || first > inflated.data.size())
        Fail("output object stream does not read back");
    WrittenFile::DecodedStream decoded{number, std::move(inflated.data), first, {}};
    std::istringstream header(decoded.data.substr(0, first));
    for (pdf_int64 object = 0, offset = 0; header >> object >> offset;)
        decoded.entries.emplace_back(object, offset);
    return decoded;
}

// An object the writer put into an object stream, as "N 0 obj" and its
// value, read from the stream its table row names.
std::optional<std::string> PackedObjectText(WrittenFile& file, const WrittenLayout& layout,
                                            const ObjectBounds& bounds, const PdfReference& reference,
                                            const WrittenObject& packed)
{
    const WrittenFile::DecodedStream* decoded = file.Decoded(packed.stream);
    if (!decoded)
        decoded = &file.KeepDecoded(DecodedObjectStream(file, layout, bounds, packed.stream));
    const std::vector<std::pair<pdf_int64, pdf_int64>>& entries = decoded->entries;
    const size_t firstValue = decoded->first;
    const std::string& values = decoded->data;
    if (packed.index >= entries.size() || entries[packed.index].first != reference.ObjectNumber())
        Fail("output object stream does not hold the object its table entry names");
    const size_t begin = firstValue + static_cast<size_t>(entries[packed.index].second);
    const size_t end = packed.index + 1 < entries.size()
                           ? firstValue + static_cast<size_t>(entries[packed.index + 1].second)
                           : values.size();
    if (begin > end || end > values.size())
        Fail("output object stream does not read back");
    return std::to_string(reference.ObjectNumber()) + " 0 obj\n" + values.substr(begin, end - begin) + "\nendobj\n";
}

// One object of the written file, parsed from its own bytes without
// decryption (nothing here needs a string's text).
std::unique_ptr<PdfObject> ReadObject(WrittenFile& file, const WrittenLayout& layout,
                                      const ObjectBounds& bounds, const PdfReference& reference)
{
    const std::optional<std::string> text = ObjectText(file, layout, bounds, reference);
    if (!text)
        return nullptr;
    std::istringstream bytes(*text);
    PdfVecObjects scratch;
    try {
        const std::unique_ptr<PdfParserObject> parsed = ParseObjectAt(bytes, scratch, 0, false);
        if (parsed->Reference() != reference)
            Fail("output object has another number than its table entry");
        return std::make_unique<PdfObject>(reference, static_cast<const PdfVariant&>(*parsed));
    } catch (const PdfError&) {
        Fail("output object does not parse");
    }
}

// The cross-reference stream's rows, decoded by its /W, against where the
// writer put each object: in the file (type 1), in an object stream (type
// 2) or nowhere (type 0).
void CheckTableRows(const std::string& rows, const PdfObject& dictionary, const WrittenLayout& layout)
{
    const PdfObject* widths = dictionary.GetDictionary().GetKey(PdfName("W"));
    if (!widths || !widths->IsArray() || widths->GetArray().size() != 3)
        Fail("output table does not start where the writer put it");
    size_t width[3];
    for (size_t field = 0; field < 3; ++field) {
        const PdfObject& value = widths->GetArray()[field];
        if (!value.IsNumber() || value.GetNumber() < 0 || value.GetNumber() > 8)
            Fail("output table does not start where the writer put it");
        width[field] = static_cast<size_t>(value.GetNumber());
    }
    const size_t rowLength = width[0] + width[1] + width[2];
    if (rowLength == 0 || rows.size() != rowLength * layout.size)
        Fail("output table is cut short");
    const pdf_objnum self = layout.size - 1;
    for (pdf_objnum number = 0; number < layout.size; ++number) {
        pdf_uint64 field[3] = {1, 0, 0}; // a missing type field means 1
        size_t at = static_cast<size_t>(number) * rowLength;
        for (size_t index = 0; index < 3; ++index) {
            if (width[index] == 0)
                continue;
            field[index] = 0;
            for (size_t byte = 0; byte < width[index]; ++byte)
                field[index] = (field[index] << 8) | static_cast<unsigned char>(rows[at++]);
        }
        const auto object = layout.objects.find(number);
        bool matches = field[0] == 0;
        if (number == self)
            matches = field[0] == 1 && field[1] == layout.tableOffset && field[2] == 0;
        else if (object != layout.objects.end() && object->second.stream)
            matches = field[0] == 2 && field[1] == object->second.stream && field[2] == object->second.index;
        else if (object != layout.objects.end())
            matches = field[0] == 1 && field[1] == object->second.offset && field[2] == object->second.generation;
        if (!matches)
            Fail("output table entry differs from where the object was written");
    }
}

// The cross-reference stream exactly where the writer put it, its rows
// and its dictionary, which is the trailer; returns the dictionary.
std::unique_ptr<PdfObject> ReadTableStream(WrittenFile& file, const WrittenLayout& layout, const std::string& ending)
{
    static const std::string kData = "\nstream\n";
    static const std::string kEnd = "\nendstream\nendobj";
    const std::string head = std::to_string(layout.size - 1) + " 0 obj\n";
    if (layout.tableDataOffset < layout.tableOffset + head.size() + kData.size() ||
        layout.tableDataOffset + layout.tableDataLength + kEnd.size() + ending.size() != file.Size())
        Fail("output table does not start where the writer put it");
    const std::string text = file.Read(layout.tableOffset, static_cast<size_t>(file.Size() - layout.tableOffset));
    const size_t dataAt = static_cast<size_t>(layout.tableDataOffset - layout.tableOffset);
    if (text.compare(0, head.size(), head) != 0 || text.compare(dataAt - kData.size(), kData.size(), kData) != 0 ||
        text.compare(dataAt + layout.tableDataLength, kEnd.size(), kEnd) != 0)
        Fail("output table does not start where the writer put it");
    std::unique_ptr<PdfObject> dictionary = ParseDictionary(text.substr(0, dataAt - kData.size()));
    const PdfObject* type = dictionary->GetDictionary().GetKey(PdfName::KeyType);
    const PdfObject* filter = dictionary->GetDictionary().GetKey(PdfName::KeyFilter);
    if (!type || !type->IsName() || type->GetName() != PdfName("XRef") || !filter || !filter->IsName() ||
        filter->GetName() != PdfName("FlateDecode") ||
        NumberIn(*dictionary, "Length") != static_cast<pdf_int64>(layout.tableDataLength))
        Fail("output table does not start where the writer put it");
    bytes::InflateBudget budget(size_t(1) << 30, size_t(1) << 30);
    const bytes::Inflated rows = bytes::InflateCapped(std::string_view(text).substr(dataAt, layout.tableDataLength), budget);
    if (rows.status != bytes::Inflated::Status::Complete)
        Fail("output table is cut short");
    CheckTableRows(rows.data, *dictionary, layout);
    dictionary->GetDictionary().RemoveKey(PdfName::KeyType);
    return dictionary;
}

// The table exactly as the writer writes it, row for row, and the trailer
// after it; returns the trailer.
std::unique_ptr<PdfObject> ReadTableAndTrailer(WrittenFile& file, const WrittenLayout& layout)
{
    const std::string ending = "\nstartxref\n" + std::to_string(layout.tableOffset) + "\n%%EOF\n";
    if (file.Size() < ending.size() || file.Read(file.Size() - ending.size(), ending.size()) != ending)
        Fail("output does not end with its table's offset");
    if (layout.tableIsStream)
        return ReadTableStream(file, layout, ending);
    const std::string head = "xref\n0 " + std::to_string(layout.size) + "\n";
    const size_t rowsLength = static_cast<size_t>(layout.size) * 20;
    const std::string table = file.Read(layout.tableOffset, head.size() + rowsLength + 8);
    if (table.compare(0, head.size(), head) != 0)
        Fail("output table does not start where the writer put it");
    if (table.size() < head.size() + rowsLength + 8)
        Fail("output table is cut short");
    char row[32];
    for (pdf_objnum number = 0; number < layout.size; ++number) {
        const std::string_view actual = std::string_view(table).substr(head.size() + number * 20, 20);
        const auto object = layout.objects.find(number);
        bool matches = actual.substr(17) == "f \n";
        if (object != layout.objects.end()) {
            std::snprintf(row, sizeof row, "%010llu %05u n \n", static_cast<unsigned long long>(object->second.offset),
                          static_cast<unsigned>(object->second.generation));
            matches = actual == row;
        }
        if (!matches)
            Fail("output table entry differs from where the object was written");
    }
    if (table.compare(head.size() + rowsLength, 8, "trailer\n") != 0)
        Fail("output has no trailer after its table");
    const pdf_uint64 trailerAt = layout.tableOffset + head.size() + rowsLength + 8;
    std::istringstream trailer(file.Read(trailerAt, static_cast<size_t>(file.Size() - trailerAt - ending.size())));
    PdfVecObjects scratch;
    try {
        const std::unique_ptr<PdfParserObject> parsed = ParseObjectAt(trailer, scratch, 0, true);
        if (!parsed->IsDictionary())
            Fail("output trailer is not a dictionary");
        return std::make_unique<PdfObject>(static_cast<const PdfVariant&>(*parsed));
    } catch (const PdfError&) {
        Fail("output trailer does not parse");
    }
}

// Bytes the file must have at a place: each entry's "N G obj" of its own
// number, and "endobj" where the next object (or the table) begins; made
// one at a time, in file order, as the read-back reaches them.
struct Probe
{
    pdf_uint64 offset = 0;
    std::string bytes;
    const char* problem = nullptr;
};

class BoundaryProbes
{
public:
    explicit BoundaryProbes(const ObjectBounds& bounds) : m_bounds(bounds) { Make(); }

    const Probe* Current() const { return m_index < m_bounds.InFileOrder().size() ? &m_current : nullptr; }

    void Next()
    {
        m_atEnd = !m_atEnd;
        if (!m_atEnd)
            ++m_index;
        Make();
    }

private:
    void Make()
    {
        static const std::string kEnd = "endobj\n";
        if (m_index >= m_bounds.InFileOrder().size())
            return;
        const ObjectBounds::Start& start = m_bounds.InFileOrder()[m_index];
        if (!m_atEnd) {
            m_current = {start.offset, std::to_string(start.number) + " " + std::to_string(start.generation) + " obj",
                         "output table entry does not point at its object"};
            return;
        }
        const pdf_uint64 end = m_bounds.EndAt(m_index);
        if (end < start.offset + kEnd.size())
            Fail("output table entry does not point at its object");
        m_current = {end - kEnd.size(), kEnd, "output object does not end where the next begins"};
    }

    const ObjectBounds& m_bounds;
    size_t m_index = 0;
    bool m_atEnd = false;
    Probe m_current;
};

// Reads the whole file once, in order, as the system gives it back: its
// tally, with every probe checked on the way.
ByteTally ReadBackWithProbes(const std::filesystem::path& path, BoundaryProbes probes)
{
    std::filebuf in;
    if (!in.open(path, std::ios::in | std::ios::binary))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "read back");
    constexpr size_t kChunk = 1 << 20;
    constexpr size_t kCarried = 64; // longer than any probe
    std::vector<char> buffer(kCarried + kChunk);
    pdf_uint64 bufferStart = 0;
    size_t carried = 0;
    ByteTally tally;
    for (;;) {
        const std::streamsize got = in.sgetn(buffer.data() + carried, static_cast<std::streamsize>(kChunk));
        if (got <= 0)
            break;
        tally.Add(buffer.data() + carried, static_cast<size_t>(got));
        const size_t filled = carried + static_cast<size_t>(got);
        for (const Probe* probe = nullptr;
             (probe = probes.Current()) && probe->offset + probe->bytes.size() <= bufferStart + filled; probes.Next())
            if (probe->offset < bufferStart ||
                std::memcmp(buffer.data() + (probe->offset - bufferStart), probe->bytes.data(), probe->bytes.size()) != 0)
                Fail(probe->problem);
        carried = std::min(kCarried, filled);
        std::memmove(buffer.data(), buffer.data() + filled - carried, carried);
        bufferStart += filled - carried;
    }
    if (probes.Current())
        Fail("output is shorter than its table says");
    return tally;
}

bool SameReference(const PdfObject* value, const std::optional<PdfReference>& expected)
{
    if (!expected)
        return !value || !value->IsReference();
    return value && value->IsReference() && value->GetReference() == *expected;
}

std::string StringEntry(const PdfObject* value, size_t length)
{
    if (!value || !(value->IsString() || value->IsHexString()))
        return std::string();
    return exact_string::BytesOf(value->GetString(), length);
}

void CheckTrailer(const PdfObject& trailer, const WrittenLayout& layout, const ExpectedOutput& expected)
{
    const PdfDictionary& dictionary = trailer.GetDictionary();
    const PdfObject* size = dictionary.GetKey(PdfName::KeySize);
    if (!size || !size->IsNumber() || size->GetNumber() != static_cast<pdf_int64>(layout.size))
        Fail("output trailer gives another /Size");
    if (!SameReference(dictionary.GetKey(PdfName("Root")), layout.root) ||
        !SameReference(dictionary.GetKey(PdfName("Info")), layout.info))
        Fail("output trailer names other objects than the input's");
    const PdfObject* encrypt = dictionary.GetKey(PdfName("Encrypt"));
    if (expected.password.has_value() != (encrypt != nullptr) || !SameReference(encrypt, layout.encryption))
        Fail("output encryption differs from what was asked");
    const PdfObject* ids = dictionary.GetKey(PdfName("ID"));
    if (!ids || !ids->IsArray() || ids->GetArray().size() != 2 ||
        StringEntry(&ids->GetArray()[0], layout.firstId.size()) != layout.firstId ||
        StringEntry(&ids->GetArray()[1], layout.secondId.size()) != layout.secondId)
        Fail("output file identifiers differ from the ones written");
}

Bytes BytesEntry(const PdfDictionary& dictionary, const char* key, size_t length)
{
    const std::string bytes = StringEntry(dictionary.GetKey(PdfName(key)), length);
    if (bytes.size() != length)
        Fail("output security handler lacks an entry");
    return Bytes(bytes.begin(), bytes.end());
}

pdf_int64 NumberEntry(const PdfDictionary& dictionary, const char* key)
{
    const PdfObject* value = dictionary.GetKey(PdfName(key));
    if (!value || !value->IsNumber())
        Fail("output security handler lacks an entry");
    return value->GetNumber();
}

std::string NameEntry(const PdfDictionary& dictionary, const char* key)
{
    const PdfObject* value = dictionary.GetKey(PdfName(key));
    return value && value->IsName() ? value->GetName().GetName() : std::string();
}

// The crypt filter all strings and streams use, and its method.
void CheckCryptFilter(const PdfDictionary& handler, bool aes256)
{
    const PdfObject* filters = handler.GetKey(PdfName("CF"));
    const PdfObject* standard = filters && filters->IsDictionary() ? filters->GetDictionary().GetKey(PdfName("StdCF"))
                                                                   : nullptr;
    if (!standard || !standard->IsDictionary() ||
        NameEntry(standard->GetDictionary(), "CFM") != (aes256 ? "AESV3" : "AESV2") ||
        NameEntry(handler, "StmF") != "StdCF" || NameEntry(handler, "StrF") != "StdCF" ||
        NameEntry(handler, "Filter") != "Standard")
        Fail("output security handler names another method");
}

// Revision 6: the password opens /U (one hash, algorithm 11); /UE gives
// the writer's file key with the key the writer wrapped it with, and
// /Perms decrypted with that key reads as the writer's permissions
// (algorithm 13).
void CheckAes256Handler(const PdfDictionary& handler, const std::string& password,
                        const standard_security::HandlerKeys& keys)
{
    const Bytes u = BytesEntry(handler, "U", 48);
    const Bytes validationSalt(u.begin() + 32, u.begin() + 40);
    // Readers use the first 127 bytes of the password (algorithm 2.A).
    const Bytes typed(password.begin(), password.begin() + static_cast<long>(std::min<size_t>(password.size(), 127)));
    if (standard_cipher::HashR6(typed, validationSalt, Bytes()) !=
        Bytes(u.begin(), u.begin() + 32))
        Fail("output does not open with its password");
    const Bytes zeroIv(16, 0);
    const Bytes ue = BytesEntry(handler, "UE", 32);
    if (keys.userWrapKey.size() != 32 ||
        standard_cipher::AesCbcDecryptBlocks(keys.userWrapKey, zeroIv.data(), ue.data(), ue.size()) != keys.fileKey)
        Fail("output key entry does not give the key the content was encrypted with");
    const Bytes perms = BytesEntry(handler, "Perms", 16);
    const Bytes plain = standard_cipher::AesCbcDecryptBlocks(keys.fileKey, zeroIv.data(), perms.data(), perms.size());
    const Bytes p = standard_cipher::LittleEndian(static_cast<uint32_t>(NumberEntry(handler, "P")), 4);
    if (plain.size() != 16 || !std::equal(p.begin(), p.end(), plain.begin()) || plain[8] != 'T' ||
        std::memcmp(plain.data() + 9, "adb", 3) != 0)
        Fail("output permissions entry does not match the key");
    BytesEntry(handler, "O", 48);
    BytesEntry(handler, "OE", 32);
}

// Revision 4: the file key computed from the password and the stored
// entries is the writer's, and /U confirms it (algorithms 2 and 6).
void CheckAes128Handler(const PdfDictionary& handler, const std::string& password, const std::string& firstId,
                        const standard_security::HandlerKeys& keys)
{
    const Bytes id(firstId.begin(), firstId.end());
    const Bytes key = standard_cipher::FileKeyR4(standard_cipher::PadPassword(password), BytesEntry(handler, "O", 32),
                                                 static_cast<int32_t>(NumberEntry(handler, "P")), id);
    const Bytes u = BytesEntry(handler, "U", 32);
    const Bytes expectedU = standard_cipher::UserHashR4(key, id);
    if (key != keys.fileKey || !std::equal(expectedU.begin(), expectedU.begin() + 16, u.begin()))
        Fail("output does not open with its password");
}

void CheckSecurityHandler(WrittenFile& file, const WrittenLayout& layout, const ObjectBounds& bounds,
                          const std::string& password)
{
    if (!layout.encryption || !layout.keys)
        Fail("output encryption is not the program's own");
    const std::unique_ptr<PdfObject> handler = ReadObject(file, layout, bounds, *layout.encryption);
    if (!handler || !handler->IsDictionary())
        Fail("output security handler is missing");
    const PdfDictionary& dictionary = handler->GetDictionary();
    const bool aes256 = layout.keys->fileKey.size() == 32;
    if (NumberEntry(dictionary, "V") != (aes256 ? 5 : 4) || NumberEntry(dictionary, "R") != (aes256 ? 6 : 4) ||
        NumberEntry(dictionary, "Length") != (aes256 ? 256 : 128))
        Fail("output security handler names another method");
    CheckCryptFilter(dictionary, aes256);
    if (aes256)
        CheckAes256Handler(dictionary, password, *layout.keys);
    else
        CheckAes128Handler(dictionary, password, layout.firstId, *layout.keys);
}

// A page tree node of the written file, read by this program's own value
// syntax rather than by the parser that wrote it; nothing when the table
// lists no such object.
std::optional<bytes::ParsedValue> ReadNode(WrittenFile& file, const WrittenLayout& layout,
                                           const ObjectBounds& bounds, const PdfReference& reference)
{
    const std::optional<std::string> text = ObjectText(file, layout, bounds, reference);
    if (!text)
        return std::nullopt;
    std::optional<bytes::ParsedValue> value = bytes::ParseObjectValue(*text, reference);
    if (!value)
        Fail("output object does not parse");
    return value;
}

// The value itself, or the object a reference leads to (through at most a
// few references in a row); nothing when missing.
std::optional<bytes::ParsedValue> ResolvedNode(WrittenFile& file, const WrittenLayout& layout,
                                               const ObjectBounds& bounds, bytes::ParsedValue value)
{
    // Taken, not copied: a node's /Kids may be an array of 200 000 kids.
    std::optional<bytes::ParsedValue> resolved = std::move(value);
    for (int step = 0; resolved && resolved->kind == bytes::ParsedValue::Kind::Reference; ++step)
        resolved = step < 32 ? ReadNode(file, layout, bounds, resolved->reference) : std::nullopt;
    return resolved;
}

// The leaves of the page tree read from the file, by the rules the input's
// pages are counted by: every node a dictionary, /Kids an array, no loops.
// Nodes are read one at a time and let go once their kids are noted.
long CountWrittenPages(WrittenFile& file, const WrittenLayout& layout, const ObjectBounds& bounds,
                       const PdfObject& trailer)
{
    using Kind = bytes::ParsedValue::Kind;
    const PdfObject* root = trailer.GetDictionary().GetKey(PdfName("Root"));
    const std::optional<bytes::ParsedValue> catalog =
        root && root->IsReference() ? ReadNode(file, layout, bounds, root->GetReference()) : std::nullopt;
    const bytes::ParsedValue* pagesEntry = catalog ? catalog->Entry("Pages") : nullptr;
    std::optional<bytes::ParsedValue> pages =
        pagesEntry ? ResolvedNode(file, layout, bounds, *pagesEntry) : std::nullopt;
    if (!pages || !pages->Entry("Kids"))
        Fail("output page tree does not read back");
    // Kids to read, with their depth: those written into a node as they
    // are written, the rest (nearly all) by reference only, which takes a
    // seventh of the room (a tree of 200 000 pages has as many kids).
    std::vector<std::pair<bytes::ParsedValue, int>> pending;
    pending.emplace_back(std::move(*pages), 0); // the root, read once
    std::vector<std::pair<PdfReference, int>> referenced;
    ReferenceSet visited(ReferenceSet::DenseNumbersFor(layout.size, layout.objects.size()));
    long count = 0;
    while (!pending.empty() || !referenced.empty()) {
        bytes::ParsedValue kid;
        int depth = 0;
        if (!pending.empty()) {
            std::tie(kid, depth) = std::move(pending.back());
            pending.pop_back();
        } else {
            kid.kind = Kind::Reference;
            std::tie(kid.reference, depth) = referenced.back();
            referenced.pop_back();
        }
        std::optional<bytes::ParsedValue> node = ResolvedNode(file, layout, bounds, std::move(kid));
        if (!node || node->kind != Kind::Dictionary || depth > 256)
            Fail("output page tree does not read back");
        bytes::ParsedValue* kidsEntry = node->Entry("Kids");
        std::optional<bytes::ParsedValue> kids =
            kidsEntry ? ResolvedNode(file, layout, bounds, std::move(*kidsEntry)) : std::nullopt;
        if (!kids) {
            ++count;
            continue;
        }
        if (kids->kind != Kind::Array)
            Fail("output page tree does not read back");
        for (auto item = kids->items.rbegin(); item != kids->items.rend(); ++item) {
            if (item->kind != Kind::Reference) {
                pending.emplace_back(std::move(*item), depth + 1);
                continue;
            }
            if (!visited.Insert(item->reference))
                Fail("output page tree loops");
            referenced.emplace_back(item->reference, depth + 1);
        }
    }
    return count;
}

} // namespace

void CheckWrittenCopy(const std::filesystem::path& path, const ByteTally& written, const WrittenLayout& layout,
                      const ExpectedOutput& expected)
{
    const ObjectBounds bounds(layout);
    // The whole file is read back on a second thread while this one reads
    // the parsed parts, whose values take the memory the document's reading
    // has freed on this thread: both only read the file, each through its
    // own handle. A read-back that differs is the first thing to report.
    std::future<ByteTally> readBack =
        std::async(std::launch::async, [&] { return ReadBackWithProbes(path, BoundaryProbes(bounds)); });
    std::exception_ptr partsFailed;
    try {
        WrittenFile file(path);
        const std::unique_ptr<PdfObject> trailer = ReadTableAndTrailer(file, layout);
        CheckTrailer(*trailer, layout, expected);
        if (expected.password)
            CheckSecurityHandler(file, layout, bounds, *expected.password);
        if (CountWrittenPages(file, layout, bounds, *trailer) != expected.pages)
            Fail("output page count differs from the input");
    } catch (...) {
        partsFailed = std::current_exception();
    }
    if (readBack.get() != written)
        Fail("output differs from what was written");
    if (partsFailed)
        std::rethrow_exception(partsFailed);
}

} // namespace heslovna
