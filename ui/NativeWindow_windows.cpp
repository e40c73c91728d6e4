#include "NativeWindow.h"

#include <wx/window.h>

// Windows takes a control's name from its label, and the gauge's from the
// window's text; a message box disables only its owner, the main window.
void SetAccessibleName(wxWindow& control, const wxString& name)
{
    if (control.GetLabel().empty())
        control.SetLabel(name);
}

void KeepInputWhileMessagesAreOpen(wxWindow&)
{
}
