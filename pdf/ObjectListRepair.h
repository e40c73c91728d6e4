#pragma once

#include <podofo/podofo.h>

// PoDoFo can load the same object twice (hybrid-reference files list some
// objects both in the classic table and in the cross-reference stream) and
// would then write both copies and a broken table. Keeps, for each
// reference, the copy that reference lookups return.
void RemoveDuplicateObjects(PoDoFo::PdfVecObjects& objects);
