#include "ObjectListRepair.h"

#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

void RemoveDuplicateObjects(PdfVecObjects& objects)
{
    std::map<PdfReference, int> copies;
    for (const PdfObject* object : objects)
        ++copies[object->Reference()];

    std::vector<PdfObject*> redundant;
    for (PdfObject* object : objects) {
        const PdfReference& reference = object->Reference();
        if (copies[reference] > 1 && objects.GetObject(reference) != object)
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
    std::set<unsigned int> inUse;
    for (const PdfObject* object : objects)
        inUse.insert(object->Reference().ObjectNumber());
    // PoDoFo offers no way to edit its free list; the list itself is an
    // ordinary (non-const) member, so editing it through this reference is
    // well defined.
    auto& freeList = const_cast<TPdfReferenceList&>(objects.GetFreeObjects());
    freeList.erase(std::remove_if(freeList.begin(), freeList.end(),
                                  [&inUse](const PdfReference& free) { return inUse.count(free.ObjectNumber()) > 0; }),
                   freeList.end());
}

} // namespace heslovna
