#include "ObjectListRepair.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

void RemoveDuplicateObjects(PdfVecObjects& objects)
{
    // Sorted numbers rather than a map: a document of 200 000 objects is
    // read with a few megabytes less at its peak.
    std::vector<PdfReference> references;
    references.reserve(objects.GetSize());
    for (const PdfObject* object : objects)
        references.push_back(object->Reference());
    std::sort(references.begin(), references.end());
    std::vector<PdfReference> repeated;
    for (size_t i = 1; i < references.size(); ++i)
        if (references[i] == references[i - 1] && (repeated.empty() || !(repeated.back() == references[i])))
            repeated.push_back(references[i]);
    if (repeated.empty())
        return;

    std::vector<PdfObject*> redundant;
    for (PdfObject* object : objects) {
        const PdfReference& reference = object->Reference();
        if (std::binary_search(repeated.begin(), repeated.end(), reference) && objects.GetObject(reference) != object)
            redundant.push_back(object);
    }
    for (PdfObject* object : redundant) {
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            if (*it == object) {
                std::unique_ptr<PdfObject> removed(objects.RemoveObject(it));
                break;
            }
        }
    }
}

void RemoveFreeEntriesInUse(PdfVecObjects& objects)
{
    std::vector<pdf_objnum> inUse;
    inUse.reserve(objects.GetSize());
    for (const PdfObject* object : objects)
        inUse.push_back(object->Reference().ObjectNumber());
    std::sort(inUse.begin(), inUse.end());
    // PoDoFo offers no way to edit its free list; the list itself is an
    // ordinary (non-const) member, so editing it through this reference is
    // well defined.
    auto& freeList = const_cast<TPdfReferenceList&>(objects.GetFreeObjects());
    freeList.erase(std::remove_if(freeList.begin(), freeList.end(),
                                  [&inUse](const PdfReference& free) {
                                      return std::binary_search(inUse.begin(), inUse.end(), free.ObjectNumber());
                                  }),
                   freeList.end());
}

} // namespace heslovna
