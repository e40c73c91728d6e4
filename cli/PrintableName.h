#pragma once

#include <string>

namespace cli {

// A file name as it may be shown on a terminal: control characters (C0,
// DEL and, in UTF-8, C1) are escaped as \n, \t or \xNN, so that a name can
// neither fake a line of output nor send commands to the terminal.
std::string PrintableName(const std::string& name);

} // namespace cli
