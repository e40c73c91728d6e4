#pragma once

#include <wx/iconbndl.h>

// The program's icon in the sizes drawn for it (built into the program).
// Set on the main dialog; message boxes, which the toolkit makes transient
// for it, show the same icon.
wxIconBundle ApplicationIcons();
