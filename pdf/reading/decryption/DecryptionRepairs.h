// Corrections to what PoDoFo 0.9.8 leaves behind after it has decrypted a
// document, so that the objects equal the original plain content.
#pragma once

namespace heslovna {

class DecryptedDocument;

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
enum class RepairResult
{
    Repaired,
    EncryptionBeyondRepair, // arranged in a way these repairs cannot turn into a faithful plain copy
    ObjectUnreadable,       // an object cannot be read again as it is stored: the file is damaged
};

RepairResult RepairAfterDecryption(DecryptedDocument& document);

} // namespace heslovna
