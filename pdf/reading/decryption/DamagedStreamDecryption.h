// An encrypted stream damaged in the file (bytes lost or added, so that its
// length is no longer whole AES blocks or its padding is gone) makes PoDoFo
// refuse the whole document. Such a stream is decrypted as far as its data
// allows, carrying the damage through as an unencrypted file's damaged
// stream is carried through.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

class PdfInput;

// Reads every stream of the document; those PoDoFo cannot decrypt are
// decrypted here block by block from their stored bytes. For AES only
// (RC4 has no blocks to lose).
void DecryptDamagedStreams(PdfInput& document);

} // namespace heslovna
