// The strings of objects read from object streams as the format reads them
// (see StringRelexing.h): PoDoFo's parser reads the members itself, with
// its own tokenizer.
#pragma once

#include "InputFile.h"
#include "InputView.h"
#include "XrefChain.h"

#include <podofo/podofo.h>

namespace heslovna {

// For each member the chain puts in an object stream and that the parser
// read from there: its strings taken from the stream's decoded data (a
// stream the rebuilt table repaired, where the parser read it). Only
// streams stored in the clear (those of an encrypted file keep PoDoFo's
// reading).
void RelexObjectStreamStrings(PoDoFo::PdfVecObjects& objects, const InputFile& file, const XrefChain& chain,
                              RepairedObjects repaired = {});

} // namespace heslovna
