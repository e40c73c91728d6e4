// Keeps the walks over a document's objects from holding all of them in
// memory. Objects read on demand stay loaded once read; walks over every
// object of a large file would keep the whole document's dictionaries,
// several times the memory the file's structure takes. The walks over one
// document hand each object they read to one limit, which lets go of the
// oldest once the objects held have more than so many values between them
// (the writer finds the others loaded); an object let go of is read again
// from the file when it is next needed. Objects changed since they were
// read are never let go of.
#pragma once

#include <podofo/podofo.h>

#include <cstddef>
#include <deque>

namespace heslovna {

class LoadedObjectLimit
{
public:
    // PoDoFo takes about 230 bytes per value of a page dictionary (names,
    // numbers, references and the dictionaries and arrays holding them).
    static constexpr size_t kValuesKept = 32768;

    explicit LoadedObjectLimit(PoDoFo::PdfVecObjects& objects) : m_objects(objects) {}

    // True when `object` is read on demand and not read yet: the walk then
    // hands it to Loaded() after reading it.
    static bool NotLoaded(const PoDoFo::PdfObject* object);

    void Loaded(const PoDoFo::PdfObject& object);

private:
    PoDoFo::PdfVecObjects& m_objects;
    size_t m_values = 0;
};

} // namespace heslovna
