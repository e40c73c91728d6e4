#pragma once

#include <string>

namespace heslovna {

inline constexpr const char* kEncryptedSuffix = "_enc.pdf";
inline constexpr const char* kDecryptedSuffix = "_dec.pdf";

// The output beside `input`: the input without the extension of its file
// name (the part from the last "." after the last "/" or "\"), then
// `suffix`. A file name without "." keeps the whole path.
std::string OutputPathFor(const std::string& input, const std::string& suffix);

} // namespace heslovna
