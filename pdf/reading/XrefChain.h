// The cross-reference data as the file's own chain gives it: the section
// "startxref" points at (a table with its trailer, or a cross-reference
// stream), then each earlier one its /Prev names, and the stream a hybrid
// file's /XRefStm names. This chain is the truth about which definition of
// an object counts; the reconstruction only adds what it lacks.
#pragma once

#include "InputFile.h"

#include <podofo/podofo.h>

#include <map>
#include <set>
#include <memory>
#include <optional>
#include <vector>

namespace heslovna {

struct XrefEntry
{
    enum class Kind
    {
        Free,     // an update freed what an older section lists
        Direct,   // at `offset` in the file
        InStream, // number `index` in object stream `container`
    };
    // In this order the entry takes 32 bytes, not 40 (one per object).
    Kind kind = Kind::Free;
    PoDoFo::pdf_objnum container = 0;
    long long offset = 0;
    long index = 0;
    PoDoFo::pdf_gennum generation = 0;
};

struct XrefChain
{
    // For each number the newest section's entry; a free one only where an
    // update freed the number.
    std::map<PoDoFo::pdf_objnum, XrefEntry> entries;
    // The newest trailer (a cross-reference stream's dictionary) and where
    // its section starts.
    std::unique_ptr<PoDoFo::PdfObject> trailer;
    long long newestSection = 0;
    // Every section the chain names was read.
    bool complete = true;
    // A classic table names a cross-reference stream (/XRefStm) beside it:
    // which of the two lists an object is up to the reader.
    bool hybrid = false;
    // A cross-reference stream decodes to more than the input's budget
    // allows, or to an unknown amount (PoDoFo's parser would decode it with
    // no limit). When the newest one does, the chain holds nothing else,
    // not even a trailer: the file is not to be read.
    bool decodedTooLarge = false;
};

// One entry of a cross-reference stream, its fields as stored.
struct XrefStreamRow
{
    PoDoFo::pdf_objnum number = 0;
    long long type = 0;
    long long second = 0;
    long long third = 0;
};

// The rows of a cross-reference stream from its dictionary (/W, /Index,
// /Size) and decoded data; as many as the data holds.
std::vector<XrefStreamRow> XrefStreamRows(const PoDoFo::PdfDictionary& dictionary, const char* data, size_t length);

// The rows of the classic table that `in` starts with ("xref" up to
// "trailer"), as the chain reads them; nothing when they do not read
// through. `size` bounds how many there can be.
std::optional<std::map<PoDoFo::pdf_objnum, XrefEntry>> ReadXrefTableRows(std::istream& in, long long size);

// Nothing when "startxref" does not lead to a cross-reference section
// (but see decodedTooLarge).
std::optional<XrefChain> ReadXrefChain(const InputFile& file);

// The numbers of the object streams the chain puts objects in.
std::set<PoDoFo::pdf_objnum> ObjectStreamNumbers(const XrefChain& chain);

} // namespace heslovna
