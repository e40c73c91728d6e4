#include "MessageBoxes.h"

#include "DialogButtons.h"

#include <wx/msgdlg.h>

void ShowMessageBox(const wxString& text, const wxString& caption)
{
    // As wxMessageBox shows it, information icon included.
    wxMessageDialog box(nullptr, text, caption, wxOK | wxCENTRE | wxICON_INFORMATION);
    UseProgramLanguageButtons(box);
    box.ShowModal();
}

Answer AskYesNoCancel(const wxString& text, const wxString& caption)
{
    wxMessageDialog question(nullptr, text, caption, wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION);
    UseProgramLanguageButtons(question);
    switch (question.ShowModal()) {
    case wxID_NO:
        return Answer::No;
    case wxID_CANCEL:
        return Answer::Cancel;
    default:
        return Answer::Yes;
    }
}
