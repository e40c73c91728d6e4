// An encrypted stream damaged in the file (bytes lost or added, so that its
// length is no longer whole AES blocks or its padding is gone) makes PoDoFo
// refuse the whole document. Such a stream is decrypted as far as its data
// allows, carrying the damage through as an unencrypted file's damaged
// stream is carried through.
#pragma once

#include <podofo/podofo.h>

#include <cstddef>

namespace heslovna {

class DecryptedDocument;

// An AES stream of 16 bytes holds only its initialisation vector: it is
// empty (PoDoFo refuses to decrypt it). For the parser's objects; stored
// objects read such a stream as empty themselves.
void EmptyIvOnlyStreams(DecryptedDocument& document);

struct DamagedDecryption
{
    // Streams without valid padding that read as content as they are stored
    // but not decrypted: stored unencrypted where encrypted data belongs,
    // so decrypting them gives noise.
    size_t storedInTheClear = 0;
};

// Reads every stream of the document; those PoDoFo cannot decrypt are
// decrypted here block by block from their stored bytes (one holding only
// its initialisation vector is empty). For AES only (RC4 has no blocks to
// lose).
DamagedDecryption DecryptDamagedStreams(DecryptedDocument& document);

} // namespace heslovna
