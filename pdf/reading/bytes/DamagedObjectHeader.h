// An object header that a stray byte has spoilt ("11 Z obj", "1x 0 obj",
// "11 0 oZj", "11 0 obj" run into its value) where the file's own table
// places that object: the table's word is taken for its number when the
// header keeps its shape.
#pragma once

#include "CachedFile.h"

#include <podofo/podofo.h>

#include <optional>

namespace heslovna::bytes {

// Where the value starts after the header at `offset`, when the bytes there,
// at a line's start, differ from `expected`'s "N G obj" and a separator
// after it in exactly one byte.
std::optional<long long> ValueAfterDamagedHeader(CachedFile& file, long long offset,
                                                 const PoDoFo::PdfReference& expected);

} // namespace heslovna::bytes
