// The program's message boxes (one OK button) and its Yes/No/Cancel
// questions (an existing output, a signed document: No is the default,
// Escape and the close box answer Cancel). Both carry the buttons of the
// program's language and have no parent: the toolkit makes the active
// window their owner.
#pragma once

#include <wx/string.h>

void ShowMessageBox(const wxString& text, const wxString& caption);

enum class Answer { Yes, No, Cancel };

Answer AskYesNoCancel(const wxString& text, const wxString& caption);
