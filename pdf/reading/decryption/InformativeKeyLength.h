// From revision 5 on, /U and /Perms prove the file key and the key is
// always 256 bits: /Length only informs. PoDoFo still reads it as a number
// and refuses the dictionary (or the whole file) when damage made it
// anything else, so such a value is set right rather than refusing a file
// the password opens.
#pragma once

#include <podofo/podofo.h>

#include <istream>
#include <memory>

namespace heslovna {

// Sets /Length to 256 in an AES-256 encryption dictionary whose /Length is
// there but is no number; whether it did.
bool RestoreInformativeKeyLength(PoDoFo::PdfObject& dictionary);

// The encryption dictionary defined at `offset` in `file` as `reference`,
// read leniently when PoDoFo cannot parse it: only an AES-256 dictionary
// whose one fault is such a /Length (every entry that proves the key
// there), with /Length as it was read, for RestoreInformativeKeyLength();
// nothing otherwise.
std::unique_ptr<PoDoFo::PdfObject> ReadWithDamagedKeyLength(std::istream& file, long long offset,
                                                            const PoDoFo::PdfReference& reference);

} // namespace heslovna
