// Writes a parsed document to a new file, one object at a time.
//
// PoDoFo's own PdfWriter keeps every object's stream in memory once it has
// been written, so writing a 100 MB file needs more than 100 MB. This
// writer releases each object read on demand from the input as soon as it
// is written, so memory stays near the size of the largest object. It also
// writes the header itself (so a PDF 2.0 document keeps its version), and
// a trailer of its own: /Root, /Info, a fresh random second /ID element
// beside the input's first one, and /Encrypt only for its own encryption,
// so an input's old encryption never reaches the copy. Asked to, it puts
// the objects without streams of a PDF 1.5 or later document into object
// streams, with a cross-reference stream, as qpdf keeps an input's object
// streams: a copy about as small as its original.
#pragma once

#include "security/RandomPool.h"

#include "ObjectStreamPacker.h"
#include "WrittenLayout.h"
#include "reading/DocumentInspection.h"

#include <podofo/podofo.h>

#include <memory>
#include <set>

namespace heslovna {

class WritePipeline;

class DocumentWriter : public PoDoFo::PdfWriter
{
public:
    explicit DocumentWriter(PoDoFo::PdfParser* parser)
        : PoDoFo::PdfWriter(parser)
    {
    }

    // Our own encryption object (PdfWriter::SetEncrypted would clone it
    // through PoDoFo's factory and lose it); none for a plain copy.
    void SetEncryption(std::unique_ptr<PoDoFo::PdfEncrypt> encryption);

    // Stream data then goes to `pipeline` to be encrypted on its thread;
    // the device given to WriteDocument must write into its Stream().
    void SetPipeline(WritePipeline* pipeline) { m_pipeline = pipeline; }

    // What /Root and /Info lead to, as the document found it; without it
    // the writer finds that itself.
    void UseReachable(const ReferenceSet* reachable) { m_reachable = reachable; }

    // Objects without streams into object streams (for an input that has
    // them: reading them back holds them all, where objects on their own
    // are read one at a time).
    void PackObjects(bool pack) { m_pack = pack; }

    // Throws when an object the document uses would be left out.
    WrittenLayout WriteDocument(PoDoFo::PdfOutputDevice& device, PdfVersionNumber version);

private:
    void WriteObject(PoDoFo::PdfObject& object, PoDoFo::PdfOutputDevice& device, const WrittenLayout& layout);
    bool WriteEncryptedStream(PoDoFo::PdfObject& object, PoDoFo::PdfOutputDevice& device, const WrittenLayout& layout);
    // Stream data, encrypted with the key of `reference` on the pipeline's
    // thread: its initialisation vector, the data and its padding.
    void WriteSealed(const PoDoFo::PdfReference& reference, const char* data, size_t length,
                     PoDoFo::PdfOutputDevice& device, const WrittenLayout& layout);
    void WriteObjectStream(PoDoFo::pdf_objnum number, const ObjectStreamPacker::Packed& packed,
                           PoDoFo::PdfOutputDevice& device, WrittenLayout& layout);
    void WriteTable(PoDoFo::PdfOutputDevice& device, WrittenLayout& layout, const PoDoFo::PdfObject* encryption);
    void WriteTableStream(PoDoFo::pdf_objnum number, PoDoFo::PdfOutputDevice& device, WrittenLayout& layout,
                          const PoDoFo::PdfObject* encryption);
    PoDoFo::PdfObject TrailerDictionary(const WrittenLayout& layout, const PoDoFo::PdfObject* encryption) const;

    WritePipeline* m_pipeline = nullptr;
    const ReferenceSet* m_reachable = nullptr;
    bool m_pack = false;
    RandomPool m_streamIvs;
};

} // namespace heslovna
