// An encrypted stream damaged in the file (bytes lost or added, so that its
// length is no longer whole AES blocks or its padding is gone) makes PoDoFo
// refuse the whole document. Such a stream is decrypted as far as its data
// allows, carrying the damage through as an unencrypted file's damaged
// stream is carried through.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

class DecryptedDocument;

// An AES stream of 16 bytes holds only its initialisation vector: it is
// empty (PoDoFo refuses to decrypt it).
void EmptyIvOnlyStreams(DecryptedDocument& document);

struct DamagedDecryption
{
    // Streams whose last block held no valid padding: damaged, or stored
    // unencrypted where encrypted data belongs. What they decrypt to is
    // not known to be the document's until it reads as such.
    size_t unpadded = 0;
};

// Reads every stream of the document; those PoDoFo cannot decrypt are
// decrypted here block by block from their stored bytes (one holding only
// its initialisation vector is empty). For AES only (RC4 has no blocks to
// lose).
DamagedDecryption DecryptDamagedStreams(DecryptedDocument& document);

} // namespace heslovna
