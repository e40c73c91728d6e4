// What the toolkit leaves to the platform for a window of a batch.
#pragma once

#include <wx/string.h>

class wxWindow;

// The name a screen reader says for `control`, where its label does not
// give the right one (a gauge has none; GTK takes a button's neighbour).
void SetAccessibleName(wxWindow& control, const wxString& name);

// Lets `window` take clicks and keys while a message box of the program
// is open: GTK gives a modal box all input of the windows of its group,
// and `window` gets a group of its own.
void KeepInputWhileMessagesAreOpen(wxWindow& window);
