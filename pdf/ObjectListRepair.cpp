/*
 * Counts the copies of each reference, collects those a lookup does not return, and removes them
 * afterwards. Lookups thus all see the unchanged list.
 */
#include "ObjectListRepair.h"

#include <map>
#include <memory>
#include <vector>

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
        // Searched by address, because the reference fits both copies. The removal invalidates the
        // iterator, so the loop stops there.
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            if (*it == object) {
                std::unique_ptr<PdfObject> removed(objects.RemoveObject(it));
                break;
            }
        }
    }
}
