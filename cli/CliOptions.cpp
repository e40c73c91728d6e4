#include "CliOptions.h"

#include "PrintableName.h"

#include <optional>

namespace cli {

namespace {

// Quoted as Czech quotes a word: „--bogus“; control characters escaped,
// so that an argument cannot fake a line of its own.
std::string Quoted(const std::string& text)
{
    return "„" + PrintableName(text) + "“";
}

ParsedOptions UsageError(std::string error)
{
    // The action keeps its default, UsageError.
    ParsedOptions options;
    options.error = std::move(error);
    return options;
}

std::optional<Action> InformationAction(const std::string& argument, HelpSpelling helpSpelling)
{
    if (argument == "-h" || argument == "--help" || (helpSpelling == HelpSpelling::GnuAndSlash && argument == "/?"))
        return Action::ShowHelp;
    if (argument == "--version")
        return Action::ShowVersion;
    return std::nullopt;
}

// The request for help or the version, if an argument before "--" makes
// one: granted when it is the only argument, a usage error otherwise.
std::optional<ParsedOptions> InformationRequest(int argc, const char* const* argv, HelpSpelling helpSpelling)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--")
            break;
        const std::optional<Action> action = InformationAction(argument, helpSpelling);
        if (!action)
            continue;
        if (argc > 2)
            return UsageError(argument + " se zadává samotné, bez " + Quoted(argv[i == 1 ? 2 : 1]));
        ParsedOptions options;
        options.action = *action;
        return options;
    }
    return std::nullopt;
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

bool IsOption(const std::string& argument)
{
    return argument.size() > 1 && argument[0] == '-';
}

// Takes the option at argv[i] (and its value, moving i past it); the usage
// error when it is not one of the tool's options or its value is wrong.
std::optional<std::string> TakeOption(int argc, const char* const* argv, int& i, ParsedOptions& options,
                                      bool& aes256Given)
{
    const std::string argument = argv[i];
    if (argument == "--force") {
        options.force = true;
    } else if (argument == "--allow-signed") {
        options.allowSigned = true;
    } else if (argument == "--aes256") {
        aes256Given = true;
    } else if (const std::optional<std::string> attached = AttachedJobCount(argument);
               attached || argument == "-j" || argument == "--jobs") {
        if (!attached && i + 1 >= argc)
            return "volbě " + argument + " chybí počet souborů najednou";
        const std::string value = attached ? *attached : argv[++i];
        const std::optional<unsigned> jobs = JobCount(value);
        if (!jobs)
            return "neplatný počet souborů najednou " + Quoted(value) + " (smí být 1 až 1024)";
        options.jobs = *jobs;
    } else {
        return "neznámá volba " + Quoted(argument);
    }
    return std::nullopt;
}

} // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv, HelpSpelling helpSpelling)
{
    if (std::optional<ParsedOptions> information = InformationRequest(argc, argv, helpSpelling))
        return *information;
    ParsedOptions options;
    std::optional<std::string> command;
    bool aes256Given = false;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!onlyFiles && argument == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && IsOption(argument)) {
            if (std::optional<std::string> error = TakeOption(argc, argv, i, options, aes256Given))
                return UsageError(std::move(*error));
        } else if (!command) {
            command = argument;
        } else {
            options.files.push_back(argument);
        }
    }
    if (!command)
        return UsageError("chybí příkaz (encrypt nebo decrypt)");
    if (*command != "encrypt" && *command != "decrypt")
        return UsageError("neznámý příkaz " + Quoted(*command) + " (příkazy jsou encrypt a decrypt)");
    options.encrypt = *command == "encrypt";
    if (aes256Given && !options.encrypt)
        return UsageError("volba --aes256 patří jen k příkazu encrypt");
    options.aes256 = aes256Given;
    if (options.files.empty())
        return UsageError("chybí soubory");
    options.action = Action::Run;
    return options;
}

} // namespace cli
