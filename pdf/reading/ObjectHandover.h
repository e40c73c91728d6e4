// Keeps PoDoFo's parser from listing the objects it would only hold.
//
// The parser lists every object of the table as a parser object with a
// tokenizer of its own, over a kilobyte each, before anything is read: the
// memory for a file of 24 000 objects grows by 26 MB at once. For a file
// whose own table reads through, the objects standing at their table
// offsets under their own numbers are shown to the parser as free, in an
// update that exists only in memory, and are listed afterwards as stored
// objects, which keep only where their value starts.
// Object streams stay with the parser, which reads the objects in them,
// and so does the encryption dictionary, which it reads before any object.
#pragma once

#include "InputFile.h"
#include "LoadedObjectLimit.h"
#include "StoredObject.h"
#include "XrefChain.h"

#include <podofo/podofo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace heslovna {

struct ObjectHandover
{
    struct Entry
    {
        PoDoFo::PdfReference reference;
        long long valueOffset = 0; // right after "N G obj"
        // Where the next object the table lists starts (or the file ends):
        // its stream data cannot run on beyond.
        long long extentEnd = 0;
    };
    // Appended to the file for the parser: a table section that marks the
    // handed-over numbers free, and a trailer that leads on to the file's own.
    std::string update;
    std::vector<Entry> objects; // in number order
    // Objects among them read under a header a stray byte spoilt: the
    // table's word for them is taken, which a rebuilt table cannot offer.
    size_t damagedHeaders = 0;
};

// Nothing when the file's table is incomplete or hybrid (a classic table
// beside a cross-reference stream), its trailer holds the encryption
// dictionary itself, or no object qualifies.
std::optional<ObjectHandover> PlanObjectHandover(const InputFile& input, const XrefChain& chain);

// Lists the handed-over objects beside the parser's own, in order; each is
// read through `device`, which reads what the parser reads, and decrypted
// with `decryption` when the document is encrypted (then each is read once
// as the parser would, within `limit`). Then reads the catalog as the
// parser does at the end of its parse (for /Version), so that a catalog
// that does not read fails the parse as it would have.
void ListHandedOverObjects(PoDoFo::PdfVecObjects& objects, const ObjectHandover& handover,
                           const PoDoFo::PdfRefCountedInputDevice& device, const PoDoFo::PdfObject& trailer,
                           const ObjectDecryption* decryption, LoadedObjectLimit& limit);

} // namespace heslovna
