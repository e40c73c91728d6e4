// Where the progress window of a batch goes: beside the main window, not
// over it, so that neither the main window nor a message box centred on
// it can hide which file the batch is at.
#pragma once

#include <wx/gdicmn.h>

// The top left corner for a window of `size` next to `owner` (both frames
// on the screen) within `screen`: below it, else above, else to its right,
// else to its left; centred on it when there is no room anywhere.
wxPoint PlaceBeside(const wxRect& owner, const wxSize& size, const wxRect& screen);
