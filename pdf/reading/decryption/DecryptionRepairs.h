// Corrections to what PoDoFo 0.9.8 leaves behind after it has decrypted a
// document, so that the objects equal the original plain content.
#pragma once

#include <stdexcept>

namespace heslovna {

class PdfInput;


// The document's encryption is arranged in a way these repairs cannot
// turn into a faithful plain copy.
class UnsupportedEncryption : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// After a successful open of an encrypted document (with or without a
// typed password):
// - AES-256 (revisions 5 and 6): PoDoFo leaves the AES padding on every
//   decrypted string; it is removed.
// - /EncryptMetadata false: PoDoFo decrypts the clear XMP stream anyway
//   (garbling it, or failing for AES); such streams are read again as they
//   are in the file; so are streams with their own /Crypt filter, which
//   is then removed.
// - /StrF Identity: PoDoFo decrypts strings that were never encrypted;
//   the objects are read again with their strings as stored.
// Throws UnsupportedEncryption, or PoDoFo::PdfError when an object cannot
// be read.
void RepairAfterDecryption(PdfInput& document);

} // namespace heslovna
