#include "PageTreeParents.h"

#include "DocumentInspection.h"

#include <set>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

PdfObject* Referenced(PdfVecObjects& objects, const PdfObject* entry)
{
    return entry && entry->IsReference() ? objects.GetObject(entry->GetReference()) : nullptr;
}

} // namespace

void RestoreDamagedParents(PdfVecObjects& objects, const PdfObject& trailer)
{
    const PdfObject* catalog = Referenced(objects, DirectEntry(&trailer, "Root"));
    PdfObject* root = catalog && catalog->IsDictionary() ? Referenced(objects, DirectEntry(catalog, "Pages")) : nullptr;
    if (!root)
        return;
    std::set<PdfReference> visited{root->Reference()};
    std::vector<PdfObject*> nodes{root};
    while (!nodes.empty()) {
        PdfObject* node = nodes.back();
        nodes.pop_back();
        const PdfObject* kids = node->IsDictionary() ? DirectEntry(node, "Kids") : nullptr;
        if (!kids || !kids->IsArray())
            continue;
        for (const PdfObject& kid : kids->GetArray()) {
            PdfObject* child = Referenced(objects, &kid);
            if (!child || !child->IsDictionary() || !visited.insert(child->Reference()).second)
                continue;
            const PdfObject* parent = child->GetDictionary().GetKey(PdfName("Parent"));
            if (parent && !parent->IsReference())
                child->GetDictionary().AddKey(PdfName("Parent"), node->Reference());
            nodes.push_back(child);
        }
    }
}

} // namespace heslovna
