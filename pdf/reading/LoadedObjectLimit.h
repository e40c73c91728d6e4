// Keeps the walks over a document's objects from holding all of them in
// memory. Objects read on demand stay loaded once read; walks over every
// object of a large file would keep the whole document's dictionaries,
// several times the memory the file's structure takes. The walks over one
// document hand each object they read to one limit: the first objects,
// up to so many values between them, stay loaded (the writer finds them
// so); any read after that is let go of once the walk is past it and read
// again from the file when next needed. (Letting go of the oldest instead
// would make walks that go in the same order read everything again.)
// Objects changed since they were read are never let go of.
#pragma once

#include <podofo/podofo.h>

#include <cstddef>

namespace heslovna {

class LoadedObjectLimit
{
public:
    // About 2 MB: PoDoFo takes about 230 bytes per value of a page
    // dictionary (names, numbers, references and the dictionaries and
    // arrays holding them). The members of object streams, most of a large
    // document, are followed without being read again (PackedObject.h),
    // so keeping more saves little time.
    static constexpr size_t kValuesKept = 8192;

    // For an object the walk read (NotReadYet() before it did).
    void Loaded(const PoDoFo::PdfObject& object);
    // How many objects the walks read so far, each time it was read.
    size_t Reads() const { return m_reads; }

private:
    size_t m_values = 0;
    size_t m_reads = 0;
};

} // namespace heslovna
