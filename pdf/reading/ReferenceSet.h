// The references a walk over a document reached, each once. A std::set of
// them takes about 64 bytes each (8 MB for a document of 126 000 objects);
// here the numbers up to about the document's size keep their generation
// in one array, 4 bytes each, and only the rest (a number beyond, another
// generation of a number kept already) go to a set.
#pragma once

#include <podofo/podofo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace heslovna {

class ReferenceSet
{
public:
    ReferenceSet() = default;
    // Numbers below `denseNumbers` take their place in the array.
    explicit ReferenceSet(size_t denseNumbers);
    // For a document of `objects` objects numbered below `numbersEnd`: all
    // its numbers, unless they are far sparser than a document's.
    static size_t DenseNumbersFor(size_t numbersEnd, size_t objects)
    {
        return std::min(numbersEnd, 4 * objects + 1024);
    }

    // False when it was there already.
    bool Insert(const PoDoFo::PdfReference& reference);
    bool Contains(const PoDoFo::PdfReference& reference) const;
    size_t Size() const { return m_size; }
    // Each reference, those in the array first.
    std::vector<PoDoFo::PdfReference> All() const;

private:
    // A generation plus one; 0 where the number was not reached.
    std::vector<uint32_t> m_generations;
    std::set<PoDoFo::PdfReference> m_others;
    size_t m_size = 0;
};

} // namespace heslovna
