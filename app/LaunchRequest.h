// What the window is started for, read from its command line: the file
// managers' "Zaheslovat PDF" and "Odstranit heslo z PDF" start it as
//   heslovna --encrypt FILE...   or   heslovna --decrypt FILE...
// Anything else (no argument, a plain file name, an unknown option) asks
// for nothing: the same empty window as always.
#pragma once

#include "BatchCommand.h"

#include <wx/arrstr.h>

#include <optional>

struct LaunchRequest
{
    BatchKind kind;
    wxArrayString files; // absolute, in the order given
};

// `arguments` without the program's name.
std::optional<LaunchRequest> ParseLaunchRequest(const wxArrayString& arguments);
