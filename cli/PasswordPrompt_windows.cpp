/*
 * Reads a password typed at the console without echo, and brings a piped one to UTF-8. Typed
 * characters arrive as UTF-16; piped bytes that are not valid UTF-8 are widened through a code
 * page first. Both then end in the same conversion.
 */
#include "PasswordPrompt.h"

#include <iostream>
#include <string>

#include <io.h>
#include <windows.h>

namespace cli {

namespace {

std::string Utf8FromWide(const std::wstring& wide)
{
    // The explicit size means no terminating zero is counted; empty text gives 0 and so an empty
    // string.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

bool IsValidUtf8(const std::string& bytes)
{
    // Empty input is let through first, since the call returns 0 for it just as for invalid bytes.
    return bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

// The code page `echo` in this console writes in; without a console (a
// program started detached), the OEM code page, which consoles start with.
UINT InputCodePage()
{
    const UINT console = GetConsoleCP();
    return console != 0 ? console : GetOEMCP();
}

} // namespace

std::string PipedPasswordAsUtf8(std::string bytes)
{
    if (IsValidUtf8(bytes))
        return bytes;
    const UINT codePage = InputCodePage();
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0)
        return bytes; // refused later as what it is
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return Utf8FromWide(wide);
}

bool StandardInputIsTerminal()
{
    DWORD mode = 0;
    // The call succeeds only for a console handle, so a pipe or a file gives false.
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> ReadHiddenLine(const char* prompt)
{
    std::cerr << prompt << std::flush;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    // Only the echo bit is cleared; line editing stays as the saved mode has it.
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    // Read as UTF-16 so that any character arrives whatever the code page.
    std::wstring line;
    wchar_t character = 0;
    DWORD count = 0;
    // Stays true unless a line feed arrives: Enter alone gives an empty password, input ending
    // with nothing typed gives none.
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
    // The user's Enter was not echoed, so the line is ended here.
    std::cerr << '\n';
    if (ended && line.empty())
        return std::nullopt;
    return Utf8FromWide(line);
}

} // namespace cli
