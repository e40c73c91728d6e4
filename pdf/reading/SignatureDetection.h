// Whether a document carries a digital signature that rewriting it would
// break.
#pragma once

#include "LoadedObjectLimit.h"

#include <podofo/podofo.h>

namespace heslovna {

// True when a signature field (/FT /Sig) has a value (/V), both also
// inherited from a parent field: a field of the interactive form below the
// trailer's /Root at any depth, or a widget only a page's /Annots lists.
// Reads only the form's and the page tree's objects of the parsed document;
// the page tree's within `limit`.
bool HasSignedField(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer, LoadedObjectLimit& limit);

} // namespace heslovna
