/*
 * Decodes again each object stream the chain names and puts the strings found there into the
 * objects PoDoFo has already parsed, so those objects must be in `objects` before this runs.
 * Streams are handled one at a time, and a PoDoFo error in one leaves the rest to be handled as
 * usual.
 */
#include "ObjectStreamStrings.h"

#include "ObjectStreamMember.h"
#include "StoredObject.h"
#include "StringRelexing.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace heslovna {

using namespace PoDoFo;

namespace {

bool ReadFromAnObjectStream(const PdfObject* object)
{
    // Told by elimination: an object of neither of these two types is taken to come from a stream.
    // Null, for a number `objects` does not hold, is refused as well.
    return object && !dynamic_cast<const PdfParserObject*>(object) && !dynamic_cast<const StoredObject*>(object);
}

void RelexMembers(PdfVecObjects& objects, const InputFile& file, const XrefChain& chain, pdf_objnum container,
                  RepairedObjects repaired)
{
    const std::optional<DecodedObjectStream> stream = ReadObjectStream(file, chain, container, repaired);
    // Asked of the whole data first, so a stream with nothing in doubt costs no header reading or
    // lookups.
    if (!stream || !MayReadOtherwise(stream->data))
        return;
    const std::vector<MemberPlace> places = MemberPlaces(stream->data, stream->headerEnd, stream->count);
    for (size_t i = 0; i < places.size(); ++i) {
        const auto entry = chain.entries.find(places[i].number);
        // A header may name a number twice or one that lives elsewhere. If it lists 12 at indexes
        // 0 and 1 and the chain says index 1, only the second supplies strings.
        if (entry == chain.entries.end() || entry->second.kind != XrefEntry::Kind::InStream ||
            entry->second.container != container || entry->second.index != static_cast<long>(i))
            continue;
        PdfObject* member = objects.GetObject(PdfReference(places[i].number, 0));
        const std::string_view memberBytes = stream->Member(places, i);
        if (!ReadFromAnObjectStream(member) || !MayReadOtherwise(memberBytes))
            continue;
        if (const std::optional<bytes::ParsedValue> lexed = bytes::ParseValueWithStrings(memberBytes))
            UseLexedStrings(*member, *lexed, nullptr, member->Reference());
    }
}

} // namespace

void RelexObjectStreamStrings(PdfVecObjects& objects, const InputFile& file, const XrefChain& chain,
                              RepairedObjects repaired)
{
    for (const pdf_objnum container : ObjectStreamNumbers(chain)) {
        try {
            RelexMembers(objects, file, chain, container, repaired);
        } catch (const PdfError&) {
            // A stream that does not decode keeps PoDoFo's reading.
        }
    }
}

} // namespace heslovna
