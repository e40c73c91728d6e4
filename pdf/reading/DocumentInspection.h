// Facts about a parsed document that the routines check before and after
// writing.
#pragma once

#include "InputFile.h"
#include "LoadedObjectLimit.h"
#include "ReferenceSet.h"

#include <podofo/podofo.h>

#include <optional>
#include <set>
#include <vector>

namespace heslovna {

// Appends the references in `value` and the arrays and dictionaries it
// holds to `found`, depth first.
void CollectReferences(const PoDoFo::PdfObject& value, std::vector<PoDoFo::PdfReference>& found);

// `key`'s value in `dictionary` as it stands (a reference stays one);
// nothing when either is missing or `dictionary` is not a dictionary.
const PoDoFo::PdfObject* DirectEntry(const PoDoFo::PdfObject* dictionary, const char* key);

// The first element of the trailer's /ID when it is a string; nothing
// otherwise.
const PoDoFo::PdfObject* FirstIdentifierIn(const PoDoFo::PdfObject* trailer);

// Follows references until a direct object; nothing for a dangling one.
const PoDoFo::PdfObject* Resolve(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject* object);

// An array's items held so that they outlive the object holding them,
// which the walks' limit may let go of: only their references where that
// is all they are (a page tree's root may have 200 000 kids), otherwise
// the whole array copied.
struct HeldItems
{
    std::vector<PoDoFo::PdfReference> references;
    std::optional<PoDoFo::PdfArray> copy;
};
HeldItems HoldItems(const PoDoFo::PdfArray& array);

// The page tree's root (/Pages of /Root), resolved; left unread when it is
// an object stream's member, so that the walks can take a large tree's
// root's kids from its bytes (PackedObject::KidReferences) unparsed.
const PoDoFo::PdfObject* PageTreeRoot(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);

// Number of pages in the page tree below the trailer's /Root; nothing when
// the tree is missing, cyclic or malformed.
std::optional<long> CountPages(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);
// The same, sharing `limit` with the other walks over the document.
std::optional<long> CountPages(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer,
                               LoadedObjectLimit& limit);

// The /Count of the page tree's root; nothing when it is not a number.
std::optional<long> DeclaredPageCount(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);

// What the trailer's /Root and /Info lead to: every reference reached, and
// how many of them lead to no object or to one that cannot be read.
struct ReachedObjects
{
    ReferenceSet references;
    size_t lost = 0;
};
ReachedObjects ReachableFromTrailer(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);
ReachedObjects ReachableFromTrailer(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer,
                                    LoadedObjectLimit& limit);

// Whether every content stream a page refers to is there.
bool PageContentsPresent(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);

// Whether every page refers to content at all (a blank page has none).
bool EveryPageHasContent(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);

// Whether a page without /Contents has a key one byte away from it: its
// content lost to damage, not a page left blank.
bool PageContentKeyDamaged(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);

struct ContentReading
{
    long withContent = 0;      // pages whose content is not empty
    long readingAsContent = 0; // of them, those whose content decodes to operators and operands
    // Decoding stopped: the content would decode to far more than an input
    // of its size can hold.
    bool decodedTooLarge = false;
};

// How the pages' content reads. Noise (a wrong key, a document still
// encrypted) reads on none of them; damage spoils some. What is decoded is
// held to a budget set by the input's size.
ContentReading ReadPageContents(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer, long long inputSize);

// PDF version as major*10+minor (17 for 1.7, 20 for 2.0).
using PdfVersionNumber = int;

// The version a document claims: the higher of its header and the
// catalogue's /Version entry.
PdfVersionNumber DeclaredVersion(const InputFile& file, PoDoFo::PdfVecObjects& objects,
                                 const PoDoFo::PdfObject& trailer);

} // namespace heslovna
