// PoDoFo's parser decodes every object stream the table names while it
// reads the file, with no limit: a few kilobytes under a chain of filters
// can make gigabytes there. Before the parser sees the file, each object
// stream the file's own chain names is decoded here under the input's
// budget, from the same bytes the parser will read.
#pragma once

#include "InputFile.h"
#include "InputView.h"
#include "XrefChain.h"
#include "decryption/ObjectDecryption.h"

namespace heslovna {

// False when one of them decodes to more than the budget allows. Encrypted
// object streams are left to the reading that decrypts them.
bool ObjectStreamsWithinBudget(const InputFile& file, const XrefChain& chain, RepairedObjects repaired = {});

// The same for an encrypted file, its object streams decrypted by
// `decryption`: before the parser is given the password (it decodes them
// all straight after).
bool EncryptedObjectStreamsWithinBudget(const InputFile& file, const XrefChain& chain,
                                        const ObjectDecryption& decryption, RepairedObjects repaired = {});

} // namespace heslovna
