// Why an input named on the command line cannot be read at all, said
// precisely before the file is handed to the routines (which would call
// it damaged or not a PDF).
#pragma once

#include <filesystem>

namespace cli {

// The message for a missing file, a folder, something that is not a
// regular file, or a file that cannot be opened; null when it opens.
const char* InputProblem(const std::filesystem::path& input);

} // namespace cli
