// An object of a document without encryption, read from the input each
// time it is needed and forgotten again once written.
//
// PoDoFo lists every object of the table as a parser object that carries
// its own tokenizer (over a kilobyte each, with its empty token queue),
// whether the object is ever read or not; a file of 24 000 objects takes
// 26 MB before anything is read. A stored object keeps only where its
// value begins (and where its stream data does, once read) and borrows a
// tokenizer for each read, as the parser object it replaces would read it.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

class StoredObject : public PoDoFo::PdfObject
{
public:
    // `valueOffset` is where the value begins, after "N G obj".
    StoredObject(PoDoFo::PdfVecObjects* owner, const PoDoFo::PdfReference& reference,
                 const PoDoFo::PdfRefCountedInputDevice& device, const PoDoFo::PdfRefCountedBuffer& buffer,
                 PoDoFo::pdf_long valueOffset);

    // Forgets the value and the stream data; both are read again when
    // next needed. A changed object is kept unless `evenIfChanged`.
    void Release(bool evenIfChanged);

    // Replaces each parser object not read yet by a stored object, in place
    // (the list's order is kept). Only for a document read without a
    // security handler: a stored object decrypts nothing.
    static void ReplaceUnread(PoDoFo::PdfVecObjects& objects);

protected:
    void DelayedLoadImpl() override;
    void DelayedStreamLoadImpl() override;

private:
    void ReadStream();

    PoDoFo::PdfRefCountedInputDevice m_device;
    PoDoFo::PdfRefCountedBuffer m_buffer;
    PoDoFo::pdf_long m_valueOffset;
    // Known once the value has been read: "stream" followed it.
    bool m_hasStream = false;
    PoDoFo::pdf_long m_streamOffset = 0;
};

// Whether `object` is read from the input on demand and is not read now.
bool NotReadYet(const PoDoFo::PdfObject* object);

// Lets go of what was read of an object read on demand (of either kind);
// nothing for an object held in memory.
void ReleaseRead(PoDoFo::PdfObject& object, bool evenIfChanged);

} // namespace heslovna
