/*
 * Derives the path of a copy from the path of its input and tells what already stands at such a
 * path.
 */
#include "OutputNaming.h"

namespace heslovna {

std::string OutputPathFor(const std::string& input, const std::string& suffix)
{
    const size_t lastSeparator = input.find_last_of("/\\");
    const size_t lastDot = input.find_last_of('.');
    // In "/a.b/file" the last dot (2) comes before the last separator (4), so the suffix follows
    // the whole path.
    const bool dotInFileName = lastDot != std::string::npos &&
                               (lastSeparator == std::string::npos || lastDot > lastSeparator);
    return (dotInFileName ? input.substr(0, lastDot) : input) + suffix;
}

} // namespace heslovna

namespace heslovna {

OutputPresence PresenceAt(const std::filesystem::path& output)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still counts as present.
    if (!std::filesystem::exists(std::filesystem::symlink_status(output, error)))
        return OutputPresence::Nothing;
    return std::filesystem::is_directory(std::filesystem::status(output, error)) ? OutputPresence::Folder
                                                                                  : OutputPresence::Replaceable;
}

} // namespace heslovna
