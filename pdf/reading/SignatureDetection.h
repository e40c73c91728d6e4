// Whether a document carries a digital signature that rewriting it would
// break.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

// True when the interactive form below the trailer's /Root has a signature
// field (/FT /Sig, also inherited from a parent field) with a value (/V).
// Reads only the form's objects of the already parsed document.
bool HasSignedField(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);

} // namespace heslovna
