// Whether the file key a password opened really is the document's: an
// AES-256 file whose /UE or /OE is damaged still accepts the right password
// (only /U and /O are compared) but yields a wrong key, and every stream
// then decrypts to noise.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

// For revisions 5 and 6, /Perms decrypted with the key must read "adb" in
// bytes 9–11 (ISO 32000-2, algorithm 13). Earlier revisions carry nothing
// to check the key against: true.
bool FileKeyConfirmed(const PoDoFo::PdfEncrypt& handler);

} // namespace heslovna
