#pragma once

#include <podofo/podofo.h>

#include <optional>
#include <string>

namespace heslovna {

// Checks a password before any file is touched. Returns the message to show
// (UTF-8, caption "Message") when the password cannot be used to protect
// documents with `algorithm`.
std::optional<std::string> RefuseEncryptionPassword(const std::string& utf8Password,
                                                    PoDoFo::PdfEncrypt::EPdfEncryptAlgorithm algorithm);

} // namespace heslovna
