// Corrections to the object list PoDoFo loaded, made before it is written.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

// PoDoFo can load the same object twice (hybrid-reference files list some
// objects both in the classic table and in the cross-reference stream); the
// writer would then write both copies under one number. Keeps, for each
// reference, the copy that reference lookups return.
void RemoveDuplicateObjects(PoDoFo::PdfVecObjects& objects);

// A damaged cross-reference table can make PoDoFo list object numbers as
// free that it then loads objects for; PoDoFo hands free numbers to new
// objects (the encryption dictionary), which would then share a number with
// an object in use. Drops such entries from the free list.
void RemoveFreeEntriesInUse(PoDoFo::PdfVecObjects& objects);

} // namespace heslovna
