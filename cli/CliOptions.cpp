/*
 * Turns the argument array into a ParsedOptions in two passes: the first looks for a request for
 * help or the version, the second reads the command word and then options and file names in order.
 * The first mistake found ends the parse with a message and the UsageError action. No file is
 * looked at, so a name is taken as it stands.
 */
#include "CliOptions.h"

#include <optional>

namespace cli {

namespace {

// The request for help or the version, if any option before "--" makes it.
Action InformationRequested(int argc, const char* const* argv)
{
    // Index 0 is the program's name. The value of -j is scanned too, so "-j --help" shows the
    // help.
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

// The count written into the option itself ("-j4", "--jobs=4").
std::optional<std::string> AttachedJobCount(const std::string& argument)
{
    if (argument.rfind("--jobs=", 0) == 0)
        return argument.substr(7);
    // A bare "-j" has size 2 and gives nothing here: its count is the next argument.
    if (argument.rfind("-j", 0) == 0 && argument.size() > 2)
        return argument.substr(2);
    return std::nullopt;
}

// A number of files at once: 1 to 1024, digits only.
std::optional<unsigned> JobCount(const std::string& text)
{
    // Four digits at most keep std::stoul from overflowing: "0008" passes as 8, while "1025" fails
    // the range check below.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long count = std::stoul(text);
    if (count < 1 || count > 1024)
        return std::nullopt;
    return static_cast<unsigned>(count);
}

ParsedOptions UsageError(std::string error)
{
    // The action keeps its default, UsageError.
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
        } else if (const std::optional<std::string> attached = AttachedJobCount(argument);
                   !onlyFiles && (attached || argument == "-j" || argument == "--jobs")) {
            if (!attached && i + 1 >= argc)
                return UsageError("Chybí počet souborů najednou: " + argument);
            // The next argument is taken whatever it looks like, so "-j --force" reports "--force"
            // as an invalid count.
            const std::string value = attached ? *attached : argv[++i];
            const std::optional<unsigned> jobs = JobCount(value);
            if (!jobs)
                return UsageError("Neplatný počet souborů najednou: " + value);
            options.jobs = *jobs;
        } else if (!onlyFiles && argument == "--aes256" && options.encrypt) {
            options.aes256 = true;
        } else if (!onlyFiles && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" is a file name because of the size test. --aes256 after decrypt ends here
            // as unknown.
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
