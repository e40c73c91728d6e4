// One pass over a file before PoDoFo sees it, to keep away input that
// would crash PoDoFo 0.9.8 rather than make it report an error.
//
// - PoDoFo parses nested arrays and dictionaries recursively and overflows
//   the stack on a file nested some ten thousand levels deep; real
//   documents nest a few levels. The scan measures the deepest nesting
//   outside strings, comments and streams, and inside object streams
//   compressed with FlateDecode (not inside encrypted object streams).
// - PoDoFo decodes object and cross-reference streams while it parses,
//   without a limit: a few kilobytes can decode to gigabytes. The scan
//   decodes their FlateDecode layers first, to a limit set by the file's
//   size (bytes/CappedInflate.h).
// - PoDoFo dereferences the /OE, /UE and /Perms entries of an AES-256
//   encryption dictionary without checking that they exist. The scan notes
//   where /Encrypt points so that the dictionary can be checked first
//   (PreflightCheck.h).
#pragma once

#include "InputFile.h"

#include <podofo/podofo.h>

#include <set>
#include <vector>

namespace heslovna {

inline constexpr int kMaxNesting = 256;

struct PreflightFindings
{
    bool tooDeep = false;
    bool decodedTooLarge = false; // an object stream decodes beyond what the input's size allows
    std::set<PoDoFo::PdfReference> encryptReferences;
    std::vector<long long> directEncryptOffsets; // where a "<<" follows /Encrypt
};

PreflightFindings ScanBeforeParsing(const InputFile& file, int limit = kMaxNesting);

} // namespace heslovna
