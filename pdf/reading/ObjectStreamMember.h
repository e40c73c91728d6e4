// One object read straight from the object stream the file's own chain
// puts it in, without the parser: for the encryption dictionary, which
// must be known before the parser can read any stream, and which PoDoFo
// would look for at a file offset equal to its index in the stream.
#pragma once

#include "InputFile.h"
#include "XrefChain.h"

#include <podofo/podofo.h>

#include <memory>

namespace heslovna {

// The member `reference` of its object stream as the chain names it (its
// number at its index); nothing when the chain puts it elsewhere, or the
// stream is not there, is not stored in the clear (encrypted data does not
// decode) or does not hold that member at that index.
std::unique_ptr<PoDoFo::PdfObject> ReadObjectStreamMember(const InputFile& file, const XrefChain& chain,
                                                          const PoDoFo::PdfReference& reference);

} // namespace heslovna
