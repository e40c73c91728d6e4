// Removing protection from one file: a plain copy of the input, written
// safely.
#pragma once

#include "Failure.h"

#include <filesystem>
#include <string>

namespace heslovna {

// Writes a copy of `input` without encryption to `output`, opening it with
// `password` (UTF-8 text) when it is protected. An existing `output` is
// only replaced by a complete, verified file; on failure nothing is left
// behind.
FileResult RemoveProtection(const std::filesystem::path& input, const std::filesystem::path& output,
                            const std::string& password);

} // namespace heslovna
