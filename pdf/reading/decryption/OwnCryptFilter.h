// A stream's own /Crypt filter (ISO 32000-1, 7.4.10): the crypt filter
// its data is encrypted with in place of the document's default. It only
// makes sense in an encrypted file, and a new encryption must not be
// bypassed by it, so a copy never keeps it.
#pragma once

#include <podofo/podofo.h>

#include <optional>

namespace heslovna {

// The crypt filter the stream's own /Crypt filter names (Identity when its
// parameters name none); nothing when the stream has no /Crypt filter.
std::optional<PoDoFo::PdfName> OwnCryptFilter(const PoDoFo::PdfDictionary& stream);

// Removes the /Crypt filter and its parameters from the stream's filters.
void RemoveOwnCryptFilter(PoDoFo::PdfDictionary& stream);

} // namespace heslovna
