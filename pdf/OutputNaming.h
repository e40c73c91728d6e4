#pragma once

#include <filesystem>
#include <string>

namespace heslovna {

inline constexpr const char* kEncryptedSuffix = "_enc.pdf";
inline constexpr const char* kDecryptedSuffix = "_dec.pdf";

// The output beside `input`: the input without the extension of its file
// name (the part from the last "." after the last "/" or "\"), then
// `suffix`. A file name without "." keeps the whole path.
std::string OutputPathFor(const std::string& input, const std::string& suffix);

// What is at an output path before its copy is written.
enum class OutputPresence
{
    Nothing,
    // A folder, or a link to one: no question is asked about it; the write
    // fails and says so.
    Folder,
    // A file, or a link (even one that leads nowhere): the copy would
    // replace it, so the user is asked first.
    Replaceable,
};

OutputPresence PresenceAt(const std::filesystem::path& output);

} // namespace heslovna
