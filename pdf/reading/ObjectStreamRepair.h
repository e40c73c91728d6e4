// Object streams whose data is damaged past the members that matter.
//
// PoDoFo inflates an object stream strictly and in one piece, and reads all
// its members in one go: a failed checksum, damaged data near the end or
// one garbled member loses the whole document. Such a stream is given to
// the parser again, in an update that exists only in memory: the members
// of the part that decodes that read as values, stored without a filter.
// A member left out is an object the document has lost, which is judged
// like any other loss.
#pragma once

#include "InputFile.h"
#include "XrefChain.h"

#include <optional>
#include <string>

namespace heslovna {

struct ObjectStreamRepair
{
    std::string update; // to be read right after the file's last byte
};

// Nothing when every object stream of an unencrypted file decodes and each
// of its members reads (or the damage is of a kind left to the parser:
// other filters, encrypted data, a hybrid file, a header that does not
// read).
std::optional<ObjectStreamRepair> RepairDamagedObjectStreams(const InputFile& input, const XrefChain& chain);

} // namespace heslovna
