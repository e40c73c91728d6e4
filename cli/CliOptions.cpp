#include "CliOptions.h"

namespace cli {

ParsedOptions ParseOptions(int argc, const char* const* argv)
{
    ParsedOptions options;
    if (argc < 2) {
        options.error = "Chybí příkaz.";
        return options;
    }
    const std::string command = argv[1];
    if (command != "encrypt" && command != "decrypt") {
        options.error = "Neznámý příkaz: " + command;
        return options;
    }
    options.encrypt = command == "encrypt";
    bool onlyFiles = false;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!onlyFiles && argument == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && argument == "--force") {
            options.force = true;
        } else if (!onlyFiles && argument == "--allow-signed") {
            options.allowSigned = true;
        } else if (!onlyFiles && argument == "--aes256" && options.encrypt) {
            options.aes256 = true;
        } else if (!onlyFiles && argument.size() > 1 && argument[0] == '-') {
            options.error = "Neznámá volba: " + argument;
            return options;
        } else {
            options.files.push_back(argument);
        }
    }
    if (options.files.empty()) {
        options.error = "Chybí soubory.";
        return options;
    }
    options.valid = true;
    return options;
}

} // namespace cli
