// Protecting one file: an encrypted copy of the input, written safely.
#pragma once

#include "Failure.h"
#include "PasswordPolicy.h"

#include <filesystem>

namespace heslovna {

// Writes an encrypted copy of `input` to `output` with the passwords'
// strength (both prepared for the same one). `permissions` is a set of
// PoDoFo's ePdfPermissions_* flags. An existing `output` is only replaced
// by a complete, verified file; on failure nothing is left behind.
FileResult ProtectFile(const std::filesystem::path& input, const std::filesystem::path& output,
                       const ProtectionPassword& userPassword, const ProtectionPassword& ownerPassword,
                       int permissions);

} // namespace heslovna
