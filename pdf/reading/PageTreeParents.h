// A page or page tree node whose /Parent was damaged (read leniently, it is
// a number or nothing) gets it back from the node whose /Kids list it:
// readers that walk up from a page to inherit its resources need it.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

// Only /Parent entries that are not a reference are set; the walk follows
// each node once.
void RestoreDamagedParents(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);

} // namespace heslovna
