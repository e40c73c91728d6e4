#pragma once

#include <string>
#include <vector>

namespace cli {

inline constexpr const char* kUsage =
    "Použití: heslovna-cli encrypt [--aes256] [--force] [--allow-signed] SOUBOR...\n"
    "         heslovna-cli decrypt [--force] [--allow-signed] SOUBOR...\n"
    "Heslo se čte ze standardního vstupu (z terminálu skrytě, při šifrování dvakrát).\n"
    "--allow-signed zpracuje i podepsané dokumenty (podpis v kopii nebude platný).\n";

struct ParsedOptions
{
    bool valid = false;
    std::string error;
    bool encrypt = false;
    bool aes256 = false;
    bool force = false;
    bool allowSigned = false;
    std::vector<std::string> files;
};

ParsedOptions ParseOptions(int argc, const char* const* argv);

} // namespace cli
