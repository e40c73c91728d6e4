#include "CliOptions.h"

namespace cli {

namespace {

// The request for help or the version, if any option before "--" makes it.
Action InformationRequested(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "-h" || argument == "--help")
            return Action::ShowHelp;
        if (argument == "--version")
            return Action::ShowVersion;
    }
    return Action::Run;
}

ParsedOptions UsageError(std::string error)
{
    ParsedOptions options;
    options.error = std::move(error);
    return options;
}

} // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv)
{
    if (const Action information = InformationRequested(argc, argv); information != Action::Run) {
        ParsedOptions options;
        options.action = information;
        return options;
    }
    if (argc < 2)
        return UsageError("Chybí příkaz.");
    const std::string command = argv[1];
    if (command != "encrypt" && command != "decrypt")
        return UsageError("Neznámý příkaz: " + command);
    ParsedOptions options;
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
            return UsageError("Neznámá volba: " + argument);
        } else {
            options.files.push_back(argument);
        }
    }
    if (options.files.empty())
        return UsageError("Chybí soubory.");
    options.action = Action::Run;
    return options;
}

} // namespace cli
