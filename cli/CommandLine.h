// The command line as UTF-8 strings, whatever the platform hands over.
//
// On Windows `argv` arrives in the ANSI code page, where "smlouva č. 5.pdf"
// may not even be representable; there the arguments are taken from the
// UTF-16 command line instead, and while the program runs its UTF-8 output
// reaches a console as UTF-16 (and a pipe or a file as UTF-8). Elsewhere
// the arguments and the output are used as they are.
#pragma once

#include "CliOptions.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cli {

class CommandLine
{
public:
    CommandLine(int argc, char** argv);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int Count() const { return static_cast<int>(m_pointers.size()); }
    const char* const* Arguments() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_arguments;
    std::vector<const char*> m_pointers;
    struct Output;
    std::unique_ptr<Output> m_output;
};

// "/?" asks for help on Windows, as with the system's own tools.
HelpSpelling ConventionalHelpSpelling();

// A path from a UTF-8 file name taken from the command line.
inline std::filesystem::path PathFromUtf8(const std::string& name)
{
    return std::filesystem::u8path(name);
}

} // namespace cli
