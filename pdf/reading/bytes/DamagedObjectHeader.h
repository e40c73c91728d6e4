// An object header that a stray byte has spoilt ("11 Z obj", "1x 0 obj",
// "11 0 oZj") where the file's own table places that object: the table's
// word is taken for its number when the header keeps its shape.
#pragma once

#include "CachedFile.h"

#include <podofo/podofo.h>

#include <optional>

namespace heslovna::bytes {

// Where the value starts after the header at `offset`, when the bytes there
// are three words at a line's start (number, generation, keyword) of
// which only one differs from `expected`'s "N G obj", in one byte.
std::optional<long long> ValueAfterDamagedHeader(CachedFile& file, long long offset,
                                                 const PoDoFo::PdfReference& expected);

} // namespace heslovna::bytes
