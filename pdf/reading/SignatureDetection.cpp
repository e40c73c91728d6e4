#include "SignatureDetection.h"

#include "DocumentInspection.h"
#include "KnownTraits.h"
#include "PackedObject.h"
#include "StoredObject.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

const PdfObject* Entry(PdfVecObjects& objects, const PdfObject* dictionary, const char* key)
{
    if (!dictionary || !dictionary->IsDictionary())
        return nullptr;
    return Resolve(objects, dictionary->GetDictionary().GetKey(PdfName(key)));
}

// Walks the form's fields and the pages' annotations without recursion (a
// hostile file may nest them arbitrarily deep), each object once whatever
// loops the file contains.
class SignatureSearch
{
public:
    SignatureSearch(PdfVecObjects& objects, LoadedObjectLimit& limit) : m_objects(objects), m_limit(limit) {}

    // Queues every item of `array` (references or direct dictionaries).
    void AddAll(const PdfObject* array)
    {
        if (array && array->IsArray())
            AddAll(array->GetArray());
    }

    void AddAll(const PdfArray& items)
    {
        for (const PdfObject& item : items)
            Add(item.IsReference() ? m_objects.GetObject(item.GetReference()) : &item);
    }

    void AddAll(const std::vector<PdfReference>& references)
    {
        for (const PdfReference& reference : references)
            Add(m_objects.GetObject(reference));
    }

    // Fields and widgets queued, and their kids at any depth.
    bool AnySigned()
    {
        while (!m_pending.empty()) {
            const auto [field, read] = m_pending.back();
            m_pending.pop_back();
            if (IsSigned(field))
                return true;
            const PdfObject* kids = Entry(m_objects, field, "Kids");
            AddAll(kids);
            // Most are links: one that read here and that nothing found in
            // is let go of (what was found in it is remembered by pointer).
            if (read && !kids && !m_types[field] && !m_values[field])
                m_limit.Loaded(*field);
        }
        return false;
    }

private:
    // `held` is the object listed, or an item written into an array.
    void Add(const PdfObject* held)
    {
        // Most are links, which no field can be: not read for that.
        if (const std::optional<KnownTraits> known = KnownTraits::OfUnread(held); known && !known->MayBeField())
            return;
        // Asked before anything reads it (following a reference reads it).
        const bool read = NotReadYet(held);
        const PdfObject* object = Resolve(m_objects, held);
        if (object && object->IsDictionary() && m_seen.insert(object).second)
            m_pending.push_back({object, read && object == held});
    }

    bool IsSigned(const PdfObject* field)
    {
        const PdfObject* type = Inherited(field, "FT", m_types);
        const PdfObject* value = Inherited(field, "V", m_values);
        return type && type->IsName() && type->GetName() == PdfName("Sig") && value && !value->IsNull();
    }

    // The field's own entry or the nearest ancestor's (through /Parent),
    // remembered for every field on the way up.
    const PdfObject* Inherited(const PdfObject* field, const char* key, std::map<const PdfObject*, const PdfObject*>& known)
    {
        std::vector<const PdfObject*> chain;
        std::set<const PdfObject*> onChain;
        const PdfObject* found = nullptr;
        for (const PdfObject* node = field; node && node->IsDictionary() && onChain.insert(node).second;
             node = Entry(m_objects, node, "Parent")) {
            if (const auto it = known.find(node); it != known.end()) {
                found = it->second;
                break;
            }
            chain.push_back(node);
            if ((found = Entry(m_objects, node, key)))
                break;
        }
        for (const PdfObject* node : chain)
            known[node] = found;
        return found;
    }

    PdfVecObjects& m_objects;
    LoadedObjectLimit& m_limit;
    std::set<const PdfObject*> m_seen;
    // Each with whether the search read it.
    std::vector<std::pair<const PdfObject*, bool>> m_pending;
    std::map<const PdfObject*, const PdfObject*> m_types;
    std::map<const PdfObject*, const PdfObject*> m_values;
};

// Every page's /Annots (a widget may be on a page only, in no field list),
// held beyond the page, which the limit may let go of.
std::vector<HeldItems> PageAnnotations(PdfVecObjects& objects, const PdfObject* pages, LoadedObjectLimit& limit)
{
    std::vector<HeldItems> annotations;
    std::set<const PdfObject*> seen;
    // Kids written into a node rather than referenced, copied for the same reason.
    std::deque<PdfObject> directKids;
    std::vector<const PdfObject*> pending{pages};
    while (!pending.empty()) {
        const PdfObject* const held = pending.back();
        pending.pop_back();
        if (const std::optional<KnownTraits> known = KnownTraits::OfUnread(held); known && !known->HasAnnotations()) {
            // A page without annotations, known from its earlier reading.
            if (known->IsLeaf())
                continue;
            // A node's kids from its bytes: a root of 200 000 kids is not parsed.
            if (const std::optional<std::vector<PdfReference>> kids = known->KidReferences()) {
                if (seen.insert(held).second)
                    for (const PdfReference& kid : *kids)
                        pending.push_back(objects.GetObject(kid));
                continue;
            }
        }
        // Asked before anything reads it (following a reference reads it).
        const bool read = NotReadYet(held);
        const PdfObject* node = Resolve(objects, held);
        if (!node || !node->IsDictionary() || !seen.insert(node).second)
            continue;
        if (const PdfObject* annots = Entry(objects, node, "Annots"); annots && annots->IsArray())
            annotations.push_back(HoldItems(annots->GetArray()));
        if (const PdfObject* kids = Entry(objects, node, "Kids"); kids && kids->IsArray()) {
            for (const PdfObject& kid : kids->GetArray()) {
                if (kid.IsReference()) {
                    pending.push_back(objects.GetObject(kid.GetReference()));
                } else {
                    directKids.push_back(kid);
                    pending.push_back(&directKids.back());
                }
            }
        }
        if (read)
            limit.Loaded(*held);
    }
    return annotations;
}

} // namespace

bool HasSignedField(PdfVecObjects& objects, const PdfObject& trailer, LoadedObjectLimit& limit)
{
    const PdfObject* root = Entry(objects, &trailer, "Root");
    SignatureSearch search(objects, limit);
    search.AddAll(Entry(objects, Entry(objects, root, "AcroForm"), "Fields"));
    if (search.AnySigned())
        return true;
    // Kept until the search ends: it holds widgets written into these arrays.
    const std::vector<HeldItems> pageAnnotations = PageAnnotations(objects, PageTreeRoot(objects, trailer), limit);
    // Page by page: what the search reads of one page is let go of before the next.
    for (const HeldItems& annotations : pageAnnotations) {
        if (annotations.copy)
            search.AddAll(*annotations.copy);
        else
            search.AddAll(annotations.references);
        if (search.AnySigned())
            return true;
    }
    return false;
}

} // namespace heslovna
