// Corrections to what PoDoFo 0.9.8 leaves behind after it has decrypted a
// document, so that the objects equal the original plain content.
#pragma once

class PdfInput;

class SecureWriter;

// After a successful open of an encrypted document (with or without a
// typed password):
// - AES-256 (revisions 5 and 6): PoDoFo leaves the AES padding on every
//   decrypted string; it is removed.
// - /EncryptMetadata false: PoDoFo decrypts the clear XMP stream anyway
//   (garbling it, or failing for AES); such streams are read again as they
//   are in the file.
// Throws PoDoFo::PdfError when an object cannot be read.
void RepairAfterDecryption(PdfInput& document);

// Removes the input's own encryption dictionary so that neither a stale
// /Encrypt entry nor the dictionary itself reaches the output.
void DropOldEncryption(PdfInput& document, SecureWriter& writer);
