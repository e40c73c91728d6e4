#include "ObjectStreamBudget.h"

#include "ObjectLocator.h"
#include "bytes/FilterChain.h"

#include <set>

namespace heslovna {

using namespace PoDoFo;

namespace {

std::set<pdf_objnum> Containers(const XrefChain& chain)
{
    std::set<pdf_objnum> containers;
    for (const auto& [number, entry] : chain.entries)
        if (entry.kind == XrefEntry::Kind::InStream)
            containers.insert(entry.container);
    return containers;
}

// Whether the stream at `offset` is known to decode within `budget`; a
// stream that cannot be read at all is the parser's to refuse.
bool DecodesWithinBudget(std::istream& file, long long offset, bytes::InflateBudget& budget)
{
    try {
        PdfVecObjects scratch;
        const auto parsed = ParseObjectAt(file, scratch, static_cast<pdf_long>(offset), false);
        if (!parsed->IsDictionary() || !parsed->HasStream())
            return true;
        return bytes::KnownWithinBudget(bytes::DecodeStreamData(*parsed, budget));
    } catch (const PdfError&) {
        return true;
    }
}

} // namespace

bool ObjectStreamsWithinBudget(const InputFile& file, const XrefChain& chain)
{
    if (!chain.trailer || chain.trailer->GetDictionary().HasKey(PdfName("Encrypt")))
        return true;
    const std::unique_ptr<std::istream> stream = file.Open();
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(file.Size());
    for (const pdf_objnum container : Containers(chain)) {
        const auto entry = chain.entries.find(container);
        if (entry == chain.entries.end() || entry->second.kind != XrefEntry::Kind::Direct)
            continue;
        if (!DecodesWithinBudget(*stream, entry->second.offset, budget))
            return false;
    }
    return true;
}

} // namespace heslovna
