#include "CommandLine.h"

namespace cli {

struct CommandLine::Output
{
};

// File names are byte strings here; they pass through untouched.
CommandLine::CommandLine(int argc, char** argv)
    : m_arguments(argv, argv + argc)
{
    for (const std::string& argument : m_arguments)
        m_pointers.push_back(argument.c_str());
}

CommandLine::~CommandLine() = default;

HelpSpelling ConventionalHelpSpelling()
{
    return HelpSpelling::GnuOnly;
}

} // namespace cli
