#include "DialogButtons.h"

// Windows draws the buttons of its message boxes itself, in the system's
// language; custom labels would only swap the native box for an emulation.
void UseProgramLanguageButtons(wxMessageDialogBase&)
{
}
