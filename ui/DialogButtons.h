#pragma once

class wxMessageDialog;

// Gives a message box or question the buttons of the program's language.
void UseProgramLanguageButtons(wxMessageDialog& dialog);
