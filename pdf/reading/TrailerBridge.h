// PoDoFo 0.9.8 looks for the "trailer" keyword only in the last 512 bytes
// of a file. Files whose trailer is longer, typically because it holds the
// AES-256 encryption dictionary directly (mutool writes it so), then fail
// to open. For such a file this builds a small incremental update that is
// appended to what PoDoFo reads (never to the file): the encryption
// dictionary as an object of its own and a short trailer pointing to it.
#pragma once

#include "InputFile.h"

#include <podofo/podofo.h>

#include <memory>
#include <optional>
#include <string>

namespace heslovna {

struct TrailerBridge
{
    std::string suffix;                          // bytes to read after the file's end
    PoDoFo::PdfReference encryptionReference;    // the new object, when one was made
    std::unique_ptr<PoDoFo::PdfObject> encryption; // its dictionary
};

std::optional<TrailerBridge> BridgeForDistantTrailer(const InputFile& file);

} // namespace heslovna
