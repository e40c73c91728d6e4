// Keeps PoDoFo's parser from listing the objects it would only hold.
//
// The parser lists every object of the table as a parser object with a
// tokenizer of its own, over a kilobyte each, before anything is read: the
// memory for a file of 24 000 objects grows by 26 MB at once. For a file
// whose own table reads through, the objects standing at their table
// offsets under their own numbers are shown to the parser as free, in an
// update that exists only in memory, and are listed afterwards as stored
// objects, which keep only where their value starts.
// When every object stream stands where the table says, the object
// streams and their members are handed over too: the members are read by
// us, from data decrypted and decoded as any stream's, by the format's
// rules, and only those the table places in a stream at their index.
// Otherwise the object streams stay with the parser, which reads the
// objects in them. The encryption dictionary always stays with it: it is
// read before any object.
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
    // Number `index` of object stream `container` (which is in `objects`).
    struct Member
    {
        PoDoFo::pdf_objnum number = 0;
        PoDoFo::pdf_objnum container = 0;
        long index = 0;
    };
    std::vector<Member> members; // in number order
};

enum class MemberReading
{
    Read,
    Damaged,    // an object stream does not decode, or lacks a member the table puts in it
    OverBudget, // decoding them all would exceed the input's decode budget
};

// Nothing when the file's table is incomplete, or hybrid (a classic table
// beside a cross-reference stream) with object streams that cannot all be
// handed over, its trailer holds the encryption dictionary itself, or no
// object qualifies.
std::optional<ObjectHandover> PlanObjectHandover(const InputFile& input, const XrefChain& chain);

// Lists the handed-over objects beside the parser's own, in order; each is
// read through `device`, which reads what the parser reads, and decrypted
// with `decryption` when the document is encrypted (then each is read once
// as the parser would, within `limit`). Then reads the catalog as the
// parser does at the end of its parse (for /Version), so that a catalog
// that does not read fails the parse as it would have.
// Then the members of the object streams handed over, read within the
// decode budget of an input of `inputSize` bytes.
MemberReading ListHandedOverObjects(PoDoFo::PdfVecObjects& objects, const ObjectHandover& handover,
                                    const PoDoFo::PdfRefCountedInputDevice& device, const PoDoFo::PdfObject& trailer,
                                    const ObjectDecryption* decryption, LoadedObjectLimit& limit, long long inputSize);

} // namespace heslovna
