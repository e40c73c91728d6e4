// Reading the password when a person types it: without echo, prompted on
// standard error so that standard output stays clean for scripts.
#pragma once

#include <optional>
#include <string>

namespace cli {

bool StandardInputIsTerminal();

// Shows `prompt` on standard error and reads one line from the terminal
// without echoing it; nothing when the input ends first.
std::optional<std::string> ReadHiddenLine(const char* prompt);

} // namespace cli
