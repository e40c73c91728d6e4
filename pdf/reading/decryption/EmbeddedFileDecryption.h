// Documents whose encryption covers only embedded files (/StmF and /StrF
// Identity, /EFF a standard crypt filter) are read as they are stored; the
// data of their embedded files is then decrypted on its own.
#pragma once

#include "ObjectDecryption.h"

#include <podofo/podofo.h>

namespace heslovna {

// Decrypts, in place, the data of every embedded file (a stream an /EF
// dictionary names, or one of /Type /EmbeddedFile) and of every stream
// whose own /Crypt filter names a crypt filter, as `decryption` says;
// every stream's /Crypt filter is removed. Throws PoDoFo::PdfError when
// such a stream cannot be read or decrypted.
void DecryptStoredStreams(PoDoFo::PdfVecObjects& objects, const ObjectDecryption& decryption);

} // namespace heslovna
