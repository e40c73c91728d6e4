#include "InputCheck.h"

#include "CliMessages.h"

#include <cerrno>
#include <fstream>

namespace cli {

const char* InputProblem(const std::filesystem::path& input)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(input, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return kMissingFile;
    if (status.type() == std::filesystem::file_type::directory)
        return kFolder;
    // A pipe or a device is not opened here: opening a pipe would wait for
    // a writer.
    if (!error && status.type() != std::filesystem::file_type::regular)
        return kNotAFile;
    errno = 0;
    const std::ifstream file(input, std::ios::binary);
    if (file.is_open())
        return nullptr;
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
        return nullptr; // nothing is known of the file: its routine opens it and says what happened
    return errno == EACCES || errno == EPERM ? kNotReadable : kCannotOpen;
}

} // namespace cli
