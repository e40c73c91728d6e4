#pragma once

#include <podofo/podofo.h>

namespace heslovna {

// PoDoFo can load the same object twice (hybrid-reference files list some
// objects both in the classic table and in the cross-reference stream) and
// would then write both copies and a broken table. Keeps, for each
// reference, the copy that reference lookups return.
void RemoveDuplicateObjects(PoDoFo::PdfVecObjects& objects);

// A damaged cross-reference table can make PoDoFo list object numbers as
// free that it then loads objects for; the writer would mark those objects
// free in the new table and readers would lose them. Drops such entries
// from the free list.
void RemoveFreeEntriesInUse(PoDoFo::PdfVecObjects& objects);

} // namespace heslovna
