/*
 * Reads a line from the console with echo switched off, then converts it from UTF-16 to UTF-8. The
 * console mode is saved first and put back once the loop ends, whether by Enter or by a failed
 * read.
 */
#include "PasswordPrompt.h"

#include <iostream>
#include <string>

#include <io.h>
#include <windows.h>

namespace cli {

bool StandardInputIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> ReadHiddenLine(const char* prompt)
{
    std::cerr << prompt << std::flush;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    // Only the echo bit is cleared; the other mode bits keep their setting.
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    // Read as UTF-16 so that any character arrives whatever the code page.
    std::wstring line;
    wchar_t character = 0;
    DWORD count = 0;
    // Tells an empty line from the end of input: only a line feed clears it.
    bool ended = true;
    while (ReadConsoleW(input, &character, 1, &count, nullptr) && count == 1) {
        if (character == L'\n') {
            ended = false;
            break;
        }
        if (character != L'\r')
            line += character;
    }
    SetConsoleMode(input, mode);
    // Enter was not echoed either, so the line is ended here.
    std::cerr << '\n';
    if (ended && line.empty())
        return std::nullopt;
    // For an empty line this gives 0, and the result is an empty string rather than nothing.
    const int length = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

} // namespace cli
