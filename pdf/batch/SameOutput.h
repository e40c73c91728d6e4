// Files of one batch whose copies would get the same name: "a.pdf" and
// "a.PDF", "a" and "a.pdf", or "A.pdf" and "a.pdf" in a folder whose file
// system does not tell case apart. The later copy would replace the earlier
// one: without a question to ask, only the first file may have that output.
#pragma once

#include "BatchRunner.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace heslovna::batch {

// For each file, the first earlier file with the same output, if any.
// Folders are compared as the file system sees them (a link or "./" names
// the same folder), and names without regard to case where the folder's
// file system finds a file under another case of its name.
std::vector<std::optional<size_t>> EarlierFilesWithTheSameOutput(const std::vector<BatchFile>& files);

// A file name (UTF-8) in one case: ASCII and the letters of the Latin,
// Greek and Cyrillic alphabets in their small form; other bytes as they are.
std::string FoldedCase(const std::string& name);

} // namespace heslovna::batch
