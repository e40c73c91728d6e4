#pragma once

#include <string>
#include <vector>

namespace cli {

inline constexpr const char* kUsage =
    "Použití: heslovna-cli encrypt [--aes256] [--force] SOUBOR...\n"
    "         heslovna-cli decrypt [--force] SOUBOR...\n"
    "Heslo se čte ze standardního vstupu (z terminálu skrytě, při šifrování dvakrát).\n";

struct ParsedOptions
{
    bool valid = false;
    std::string error;
    bool encrypt = false;
    bool aes256 = false;
    bool force = false;
    std::vector<std::string> files;
};

ParsedOptions ParseOptions(int argc, const char* const* argv);

} // namespace cli
