// Reading the password when a person types it: without echo, prompted on
// standard error so that standard output stays clean for scripts.
#pragma once

#include <optional>
#include <string>

namespace cli {

bool StandardInputIsTerminal();

// A password read from a pipe or a file, as UTF-8. On Windows, bytes that
// are not valid UTF-8 are taken as the console's input code page (what
// `echo heslo| heslovna-cli` writes in a console set to code page 852);
// elsewhere, and for valid UTF-8, the bytes are kept as they are.
std::string PipedPasswordAsUtf8(std::string bytes);

// Shows `prompt` on standard error and reads one line from the terminal
// without echoing it; nothing when the input ends first.
std::optional<std::string> ReadHiddenLine(const char* prompt);

} // namespace cli
