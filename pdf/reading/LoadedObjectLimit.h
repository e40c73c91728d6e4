// Keeps a walk over the document's objects from holding all of them in
// memory. Objects PoDoFo reads on demand stay loaded once read; a walk
// over every object of a large file would keep the whole document's
// dictionaries, several times the memory the file's structure takes. A
// walk hands each object it read to this limit, which frees the oldest
// once more than a few thousand are held; a freed object is read again
// from the file when it is next needed. Objects changed since they were
// read are never freed.
#pragma once

#include <podofo/podofo.h>

#include <cstddef>
#include <deque>

namespace heslovna {

class LoadedObjectLimit
{
public:
    static constexpr size_t kKept = 4096;

    // True when `object` is read on demand and not read yet: the walk then
    // hands it to Loaded() after reading it.
    static bool NotLoaded(const PoDoFo::PdfObject* object);

    void Loaded(PoDoFo::PdfObject* object);

private:
    std::deque<PoDoFo::PdfParserObject*> m_loaded;
};

} // namespace heslovna
