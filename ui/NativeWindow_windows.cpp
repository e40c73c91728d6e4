#include "NativeWindow.h"

#include <wx/textctrl.h>
#include <wx/window.h>

// Windows takes a control's name from its label, and the gauge's from the
// window's text; a message box disables only its owner, the main window.
// A text field's "label" is its text: Windows names a field after the label
// before it, and setting it would type the name into the field.
void SetAccessibleName(wxWindow& control, const wxString& name)
{
    if (dynamic_cast<wxTextCtrl*>(&control))
        return;
    if (control.GetLabel().empty())
        control.SetLabel(name);
}

void KeepInputWhileMessagesAreOpen(wxWindow&)
{
}
