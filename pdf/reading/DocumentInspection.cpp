#include "DocumentInspection.h"

#include "ContentCheck.h"
#include "LoadedObjectLimit.h"
#include "KnownTraits.h"
#include "PackedObject.h"
#include "StoredObject.h"
#include "bytes/FilterChain.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <set>
#include <string>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr int kMaxReferenceChain = 32;
constexpr int kMaxTreeDepth = 256;

const PdfObject* DictionaryEntry(PdfVecObjects& objects, const PdfObject* dictionary, const char* key)
{
    return Resolve(objects, DirectEntry(dictionary, key));
}

bool CountLeaves(PdfVecObjects& objects, const PdfObject* node, int depth, ReferenceSet& visited, long& count,
                 LoadedObjectLimit& limit);

bool CountKids(PdfVecObjects& objects, const std::vector<PdfReference>& kids, int depth, ReferenceSet& visited,
               long& count, LoadedObjectLimit& limit)
{
    for (const PdfReference& kid : kids) {
        if (!visited.Insert(kid))
            return false; // a page tree must not loop
        if (!CountLeaves(objects, objects.GetObject(kid), depth + 1, visited, count, limit))
            return false;
    }
    return true;
}

bool CountLeaves(PdfVecObjects& objects, const PdfObject* node, int depth, ReferenceSet& visited, long& count,
                 LoadedObjectLimit& limit)
{
    if (const std::optional<KnownTraits> known = KnownTraits::OfUnread(node)) {
        if (known->IsLeaf()) {
            if (depth > kMaxTreeDepth)
                return false;
            ++count; // a page, known from its earlier reading
            return true;
        }
        // A node's kids from its bytes: a root of 200 000 kids is not parsed.
        if (const std::optional<std::vector<PdfReference>> kids = known->KidReferences())
            return depth <= kMaxTreeDepth && CountKids(objects, *kids, depth, visited, count, limit);
    }
    // Asked before anything reads it (following a reference reads it).
    const bool read = NotReadYet(node);
    const PdfObject* const held = node;
    node = Resolve(objects, node);
    if (!node || !node->IsDictionary() || depth > kMaxTreeDepth)
        return false;
    const PdfObject* kidsValue = DictionaryEntry(objects, node, "Kids");
    const bool leaf = !kidsValue;
    const bool kidsArray = kidsValue && kidsValue->IsArray();
    // The node may be let go of while its kids are counted.
    const HeldItems kids = kidsArray ? HoldItems(kidsValue->GetArray()) : HeldItems();
    if (read)
        limit.Loaded(*held);
    if (leaf) {
        ++count;
        return true;
    }
    if (!kidsArray || !CountKids(objects, kids.references, depth, visited, count, limit))
        return false;
    if (kids.copy)
        for (const PdfObject& kid : *kids.copy) {
            if (kid.IsReference() && !visited.Insert(kid.GetReference()))
                return false;
            const PdfObject* target = kid.IsReference() ? objects.GetObject(kid.GetReference()) : &kid;
            if (!CountLeaves(objects, target, depth + 1, visited, count, limit))
                return false;
        }
    return true;
}


// Adds the references in `value` and the arrays and dictionaries it holds
// directly to `pending`.
void CollectReferences(const PdfObject& value, int depth, std::vector<PdfReference>& pending)
{
    // References are noted, not followed, so only directly nested values add depth. What lies
    // deeper is left out without an error.
    if (depth > kMaxTreeDepth)
        return;
    if (value.IsReference()) {
        pending.push_back(value.GetReference());
    } else if (value.IsArray()) {
        for (const PdfObject& item : value.GetArray())
            CollectReferences(item, depth + 1, pending);
    } else if (value.IsDictionary()) {
        for (const auto& entry : value.GetDictionary().GetKeys())
            CollectReferences(*entry.second, depth + 1, pending);
    }
}

// The numbers a set of the document's references keeps in its array.
size_t DenseNumbers(const PdfVecObjects& objects)
{
    pdf_objnum highest = 0;
    for (const PdfObject* object : objects)
        highest = std::max(highest, object->Reference().ObjectNumber());
    return ReferenceSet::DenseNumbersFor(static_cast<size_t>(highest) + 1, objects.GetSize());
}

PdfVersionNumber ParseVersion(const std::string& text)
{
    // Only the first three characters count: "1.7" gives 17 and "1.10" gives 11. Text of another
    // shape gives 0, which cannot raise the version in DeclaredVersion.
    if (text.size() < 3 || text[1] != '.' || !isdigit(static_cast<unsigned char>(text[0])) ||
        !isdigit(static_cast<unsigned char>(text[2])))
        return 0;
    return (text[0] - '0') * 10 + (text[2] - '0');
}

PdfVersionNumber HeaderVersion(const InputFile& file)
{
    const std::unique_ptr<std::istream> stream = file.Open();
    std::istream& in = *stream;
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    const size_t at = head.find("%PDF-");
    return at == std::string::npos ? 0 : ParseVersion(head.substr(at + 5, 3));
}

} // namespace

HeldItems HoldItems(const PdfArray& array)
{
    HeldItems held;
    if (!std::all_of(array.begin(), array.end(), [](const PdfObject& item) { return item.IsReference(); })) {
        held.copy = array;
        return held;
    }
    held.references.reserve(array.size());
    for (const PdfObject& item : array)
        held.references.push_back(item.GetReference());
    return held;
}

const PdfObject* PageTreeRoot(PdfVecObjects& objects, const PdfObject& trailer)
{
    const PdfObject* entry = DirectEntry(DictionaryEntry(objects, &trailer, "Root"), "Pages");
    if (entry && entry->IsReference())
        if (const PackedObject* packed = UnreadPacked(objects.GetObject(entry->GetReference())))
            return packed; // the walks read it only if its bytes do not give its kids
    return Resolve(objects, entry);
}

void CollectReferences(const PdfObject& value, std::vector<PdfReference>& found)
{
    CollectReferences(value, 0, found);
}

const PdfObject* DirectEntry(const PdfObject* dictionary, const char* key)
{
    return dictionary && dictionary->IsDictionary() ? dictionary->GetDictionary().GetKey(PdfName(key)) : nullptr;
}

const PdfObject* FirstIdentifierIn(const PdfObject* trailer)
{
    // Taken without Resolve: an /ID held as a reference is no array here and gives nothing.
    const PdfObject* ids = DirectEntry(trailer, "ID");
    if (!ids || !ids->IsArray() || ids->GetArray().empty())
        return nullptr;
    const PdfObject& first = ids->GetArray()[0];
    return first.IsString() || first.IsHexString() ? &first : nullptr;
}

const PdfObject* Resolve(PdfVecObjects& objects, const PdfObject* object)
{
    // Steps 0 to 31 each follow one reference, so a chain of 32 still resolves. A longer chain, or
    // two objects that refer to each other, gives nothing.
    for (int step = 0; object && object->IsReference(); ++step) {
        if (step == kMaxReferenceChain)
            return nullptr;
        object = objects.GetObject(object->GetReference());
    }
    return object;
}

std::optional<long> CountPages(PdfVecObjects& objects, const PdfObject& trailer)
{
    LoadedObjectLimit limit;
    return CountPages(objects, trailer, limit);
}

std::optional<long> CountPages(PdfVecObjects& objects, const PdfObject& trailer, LoadedObjectLimit& limit)
{
    const PdfObject* pages = PageTreeRoot(objects, trailer);
    ReferenceSet visited(DenseNumbers(objects));
    long count = 0;
    const PackedObject* unread = UnreadPacked(pages);
    const bool hasKids = unread ? !unread->IsLeaf() : pages && DictionaryEntry(objects, pages, "Kids");
    if (!hasKids || !CountLeaves(objects, pages, 0, visited, count, limit))
        return std::nullopt;
    return count;
}

std::optional<long> DeclaredPageCount(PdfVecObjects& objects, const PdfObject& trailer)
{
    const PdfObject* count =
        DictionaryEntry(objects, DictionaryEntry(objects, DictionaryEntry(objects, &trailer, "Root"), "Pages"), "Count");
    if (!count || !count->IsNumber())
        return std::nullopt;
    return static_cast<long>(count->GetNumber());
}

ReachedObjects ReachableFromTrailer(PdfVecObjects& objects, const PdfObject& trailer)
{
    LoadedObjectLimit limit;
    return ReachableFromTrailer(objects, trailer, limit);
}

ReachedObjects ReachableFromTrailer(PdfVecObjects& objects, const PdfObject& trailer, LoadedObjectLimit& limit)
{
    std::vector<PdfReference> pending;
    for (const char* key : {"Root", "Info"})
        if (const PdfObject* entry = trailer.GetDictionary().GetKey(PdfName(key)))
            CollectReferences(*entry, 0, pending);
    ReachedObjects reached{ReferenceSet(DenseNumbers(objects))};
    while (!pending.empty()) {
        const PdfReference reference = pending.back();
        pending.pop_back();
        if (!reached.references.Insert(reference))
            continue;
        PdfObject* target = objects.GetObject(reference);
        if (!target) {
            ++reached.lost;
            continue;
        }
        if (const std::optional<KnownTraits> known = KnownTraits::OfUnread(target)) {
            known->AppendReferences(pending); // known from its earlier reading
            continue;
        }
        const bool read = NotReadYet(target);
        try {
            CollectReferences(*target, 0, pending); // reads an object loaded on demand
        } catch (const PdfError&) {
            ++reached.lost;
            continue;
        }
        if (read)
            limit.Loaded(*target);
    }
    return reached;
}

namespace {

// Calls `visit` with every page (leaf) of the page tree, each once, until it
// returns false; false when it did.
template <typename Visit>
bool ForEachPage(PdfVecObjects& objects, const PdfObject* node, int depth, std::set<PdfReference>& visited, Visit&& visit)
{
    // Malformed nodes are passed over here, where CountLeaves would fail: true means the walk goes
    // on, and false comes only from `visit`.
    if (!node || !node->IsDictionary() || depth > kMaxTreeDepth)
        return true;
    const PdfObject* kids = DictionaryEntry(objects, node, "Kids");
    if (!kids)
        return visit(*node);
    if (!kids->IsArray())
        return true;
    // `kids` is used across the recursive calls without a copy, so nothing may free objects during
    // this walk.
    for (const PdfObject& kid : kids->GetArray()) {
        if (kid.IsReference() && !visited.insert(kid.GetReference()).second)
            continue;
        if (!ForEachPage(objects, Resolve(objects, &kid), depth + 1, visited, visit))
            return false;
    }
    return true;
}

template <typename Visit>
bool ForEachPage(PdfVecObjects& objects, const PdfObject& trailer, Visit&& visit)
{
    std::set<PdfReference> visited;
    return ForEachPage(objects, DictionaryEntry(objects, DictionaryEntry(objects, &trailer, "Root"), "Pages"), 0, visited,
                       visit);
}

// The values a page's /Contents names: one stream or an array of them.
std::vector<const PdfObject*> ContentParts(PdfVecObjects& objects, const PdfObject& page)
{
    // The parts stay unresolved, so StreamPresent can tell a reference that leads nowhere from a
    // page with no /Contents, which comes out as one null part.
    const PdfObject* contents = page.GetDictionary().GetKey(PdfName("Contents"));
    const PdfObject* resolved = Resolve(objects, contents);
    std::vector<const PdfObject*> parts;
    if (resolved && resolved->IsArray())
        for (const PdfObject& part : resolved->GetArray())
            parts.push_back(&part);
    else
        parts.push_back(contents);
    return parts;
}

// Whether a content stream is there (a page may have none).
bool StreamPresent(PdfVecObjects& objects, const PdfObject* value)
{
    const PdfObject* object = Resolve(objects, value);
    if (!object)
        return !value || !value->IsReference(); // a reference to nothing: the content is gone
    if (!object->IsDictionary() || !object->HasStream())
        return object->IsNull(); // damage left something else where the content was
    return true;
}

// Not a PdfError, so that ReadPageContents can stop altogether on this but carry on with the next
// page after a stream that fails to decode.
struct DecodedTooLarge
{
};

// The stream's data as its filters decode it, charged to `budget`; throws
// PdfError when the filters fail, DecodedTooLarge beyond the budget.
std::string DecodedStream(PdfVecObjects& objects, const PdfObject* value, bytes::InflateBudget& budget)
{
    const PdfObject* object = Resolve(objects, value);
    if (!object || !object->HasStream())
        return std::string();
    bytes::DecodedChain decoded = bytes::DecodeStreamData(*object, budget);
    if (decoded.status == bytes::DecodedChain::Status::OverLimit)
        throw DecodedTooLarge{};
    if (decoded.status != bytes::DecodedChain::Status::Complete)
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidStream, "content does not decode");
    return std::move(decoded.data);
}

} // namespace

bool PageContentsPresent(PdfVecObjects& objects, const PdfObject& trailer)
{
    // An object that cannot be read during the walk counts as missing content. A tree without
    // pages gives true, since no page lacks anything.
    try {
        return ForEachPage(objects, trailer, [&](const PdfObject& page) {
            const std::vector<const PdfObject*> parts = ContentParts(objects, page);
            return std::all_of(parts.begin(), parts.end(), [&](const PdfObject* part) { return StreamPresent(objects, part); });
        });
    } catch (const PdfError&) {
        return false;
    }
}

bool EveryPageHasContent(PdfVecObjects& objects, const PdfObject& trailer)
{
    try {
        return ForEachPage(objects, trailer, [&](const PdfObject& page) {
            const PdfObject* contents = Resolve(objects, page.GetDictionary().GetKey(PdfName("Contents")));
            return contents && !contents->IsNull();
        });
    } catch (const PdfError&) {
        return false;
    }
}

bool PageContentKeyDamaged(PdfVecObjects& objects, const PdfObject& trailer)
{
    const std::string wanted = "Contents";
    const auto oneByteAway = [&wanted](const std::string& key) {
        if (key.size() != wanted.size())
            return false;
        size_t differing = 0;
        for (size_t i = 0; i < key.size(); ++i)
            differing += key[i] != wanted[i];
        return differing == 1;
    };
    bool damaged = false;
    try {
        ForEachPage(objects, trailer, [&](const PdfObject& page) {
            const PdfDictionary& dictionary = page.GetDictionary();
            if (dictionary.HasKey(PdfName("Contents")))
                return true;
            for (const auto& [key, value] : dictionary.GetKeys())
                damaged = damaged || oneByteAway(key.GetName());
            return !damaged;
        });
    } catch (const PdfError&) {
        // A page that does not read is for the other checks to judge.
    }
    return damaged;
}

// A page is either blank and not counted, counted in `withContent` alone, or counted in both
// fields: a blank page, a page of noise and a good one give 2 and 1. Beyond the budget the walk
// stops, and the counts cover only the pages before that one.
ContentReading ReadPageContents(PdfVecObjects& objects, const PdfObject& trailer, long long inputSize)
{
    ContentReading reading;
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(inputSize);
    ForEachPage(objects, trailer, [&](const PdfObject& page) {
        std::string content; // the parts read as one, as a reader reads them
        try {
            // The line break keeps tokens of neighbouring parts apart: "0 0" and "1 rg" would
            // otherwise join as "0 01 rg".
            for (const PdfObject* part : ContentParts(objects, page))
                content += DecodedStream(objects, part, budget) + "\n";
        } catch (const PdfError&) {
            ++reading.withContent; // does not decode
            return true;
        } catch (const DecodedTooLarge&) {
            reading.decodedTooLarge = true;
            return false;
        }
        if (content.find_first_not_of(" \t\r\n\f") == std::string::npos)
            return true;
        ++reading.withContent;
        if (ReadsAsContent(content))
            ++reading.readingAsContent;
        return true;
    });
    return reading;
}

PdfVersionNumber DeclaredVersion(const InputFile& file, PdfVecObjects& objects, const PdfObject& trailer)
{
    PdfVersionNumber version = HeaderVersion(file);
    const PdfObject* catalogVersion = DictionaryEntry(objects, DictionaryEntry(objects, &trailer, "Root"), "Version");
    if (catalogVersion && catalogVersion->IsName()) {
        const PdfVersionNumber fromCatalog = ParseVersion(catalogVersion->GetName().GetName());
        // The catalogue can only raise the version: a 1.4 header with /1.7 gives 17, and a 1.7
        // header with /1.4 stays at 17.
        if (fromCatalog > version)
            version = fromCatalog;
    }
    return version;
}

} // namespace heslovna
