#include "ObjectLocator.h"

#include "bytes/EndGuardedDevice.h"

#include <algorithm>

namespace heslovna {

using namespace PoDoFo;

std::unique_ptr<PdfParserObject> ParseObjectAt(std::istream& file, PdfVecObjects& owner, pdf_long offset,
                                               bool bareValue)
{
    file.clear();
    const PdfRefCountedInputDevice device = bytes::GuardedDevice(&file);
    const PdfRefCountedBuffer buffer(4096);
    auto parsed = std::make_unique<PdfParserObject>(&owner, device, buffer, offset);
    parsed->SetLoadOnDemand(false);
    parsed->ParseFile(nullptr, bareValue);
    if (!bareValue && parsed->HasStreamToParse())
        parsed->GetStream(); // while the caller's file is certainly open
    return parsed;
}

namespace {

// Grown windows are charged to the budget: the file's size this many times.
constexpr long long kBudgetTimesSize = 4;
// Keeps small files readable: 1000 bytes get 4000 + 1048576.
constexpr long long kMinimumBudget = 1 << 20;

} // namespace

BoundedValueReader::BoundedValueReader(const InputFile& file)
    : m_file(file), m_headers(bytes::FindObjectHeaders(file.Bytes())),
      m_budget(kBudgetTimesSize * file.Size() + kMinimumBudget)
{
}

long long BoundedValueReader::NextHeaderFrom(long long offset) const
{
    // The binary search needs the headers in ascending offset.
    const auto next = std::lower_bound(m_headers.begin(), m_headers.end(), offset,
                                       [](const bytes::ObjectHeader& h, long long at) { return h.offset < at; });
    return next == m_headers.end() ? m_file.Size() : next->offset;
}

BoundedValueReader::Value BoundedValueReader::ReadAt(long long offset)
{
    long long end = NextHeaderFrom(offset + 1);
    for (;;) {
        m_budget -= end - offset;
        if (m_budget < 0)
            return Value{Value::Kind::Undecided, nullptr};
        Value value = Parse(offset, end);
        if (value.kind != Value::Kind::Undecided)
            return value;
        if (end >= m_file.Size())
            return Value{Value::Kind::Unparseable, nullptr}; // open at the file's end
        // With offset 1000 and end 1100, the next window reaches the first header at or after
        // 1200, or the file's end.
        end = NextHeaderFrom(offset + 2 * (end - offset));
    }
}

// Undecided when the parse ran out of the window.
BoundedValueReader::Value BoundedValueReader::Parse(long long from, long long to)
{
    InputView window;
    window.fileStart = from;
    window.fileEnd = to;
    const std::unique_ptr<std::istream> stream = m_file.Open(window);
    try {
        PdfVecObjects scratch;
        const auto parsed = ParseObjectAt(*stream, scratch, 0, true);
        // The copy holds the value alone, since the stream and the scratch list end with this
        // call.
        return Value{Value::Kind::Parsed, std::make_unique<PdfObject>(static_cast<const PdfVariant&>(*parsed))};
    } catch (const PdfError&) {
        // End of stream means the window may have cut the value short; an error before it is
        // final.
        return Value{stream->eof() ? Value::Kind::Undecided : Value::Kind::Unparseable, nullptr};
    }
}

std::map<PdfReference, std::vector<BoundedValueReader::Value>> BoundedValueReader::Definitions(
    const std::set<PdfReference>& wanted)
{
    std::map<PdfReference, std::vector<Value>> definitions;
    for (const bytes::ObjectHeader& header : m_headers)
        if (wanted.count(header.reference))
            definitions[header.reference].push_back(ReadAt(header.valueOffset));
    return definitions;
}

std::unique_ptr<PdfObject> TakeLastDictionaryWithKey(std::vector<BoundedValueReader::Value>& definitions,
                                                     const char* key)
{
    // Entries that did not parse, or were already taken, hold no object and are passed over.
    for (auto it = definitions.rbegin(); it != definitions.rend(); ++it)
        if (it->object && it->object->IsDictionary() && it->object->GetDictionary().HasKey(PdfName(key)))
            return std::move(it->object);
    return nullptr;
}

std::optional<ObjectPlace> WhereTheParserReads(const XrefChain& chain, pdf_objnum number, const RepairedObjects& repaired)
{
    const auto entry = chain.entries.find(number);
    if (entry != chain.entries.end()) {
        if (entry->second.kind != XrefEntry::Kind::Direct)
            return std::nullopt;
        return ObjectPlace{false, entry->second.offset, entry->second.generation};
    }
    if (!repaired.view || !repaired.offsets)
        return std::nullopt;
    const auto at = repaired.offsets->find(number);
    if (at == repaired.offsets->end())
        return std::nullopt;
    return ObjectPlace{true, at->second, std::nullopt};
}

} // namespace heslovna
