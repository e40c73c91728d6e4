/*
 * Takes the arguments from the UTF-16 command line as UTF-8, with argv as the fallback, and keeps
 * std::cout and std::cerr on console-aware buffers while the CommandLine lives.
 */
#include "CommandLine.h"

#include "ConsoleOutput_windows.h"

#include <windows.h>

#include <shellapi.h>

#include <iostream>
#include <memory>

namespace cli {

namespace {

std::string ToUtf8(const wchar_t* text)
{
    // With -1 the length counts the terminating zero: "abc" gives 4, an empty argument 1, a
    // failure 0.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.pop_back(); // the terminating zero
    return result;
}

struct LocalFreeDeleter
{
    void operator()(wchar_t** p) const { LocalFree(p); }
};

} // namespace

struct CommandLine::Output
{
    ScopedConsoleStream standardOutput{std::cout, STD_OUTPUT_HANDLE};
    ScopedConsoleStream standardError{std::cerr, STD_ERROR_HANDLE};
};

CommandLine::CommandLine(int argc, char** argv)
{
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreeDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (wide) {
        for (int i = 0; i < count; ++i)
            m_arguments.push_back(ToUtf8(wide.get()[i]));
    } else {
        // Without the UTF-16 line, the ANSI arguments are still better than none.
        m_arguments.assign(argv, argv + argc);
    }
    // A separate loop, because a growing m_arguments may move its strings and leave earlier
    // c_str() pointers dangling.
    for (const std::string& argument : m_arguments)
        m_pointers.push_back(argument.c_str());

    m_output = std::make_unique<Output>();
}

// Defaulted here, where Output is a complete type and can be destroyed.
CommandLine::~CommandLine() = default;

HelpSpelling ConventionalHelpSpelling()
{
    return HelpSpelling::GnuAndSlash;
}

} // namespace cli
