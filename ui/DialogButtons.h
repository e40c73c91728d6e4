#pragma once

class wxMessageDialogBase;

// Gives a message box or question the buttons of the program's language.
void UseProgramLanguageButtons(wxMessageDialogBase& dialog);
