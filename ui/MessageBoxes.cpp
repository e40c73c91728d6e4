/*
 * Shows boxes and questions through one helper, which sets the buttons, waits for the answer and
 * then runs the callback. Owner and callback are globals that ScopedMessageOwner replaces and
 * later restores, so nested scopes have to end in reverse order.
 */
#include "MessageBoxes.h"

#include "DialogButtons.h"

#include <wx/msgdlg.h>

namespace {

wxWindow* g_owner = nullptr;
std::function<void()> g_afterEach;

int ShowModal(wxMessageDialog& box)
{
    UseProgramLanguageButtons(box);
    const int answer = box.ShowModal();
    // Runs before the caller gets the answer, so the keyboard is handed back first.
    if (g_afterEach)
        g_afterEach();
    return answer;
}

} // namespace

ScopedMessageOwner::ScopedMessageOwner(wxWindow& owner, std::function<void()> afterEach)
    : m_previousOwner(g_owner), m_previousAfterEach(std::move(g_afterEach))
{
    g_owner = &owner;
    g_afterEach = std::move(afterEach);
}

ScopedMessageOwner::~ScopedMessageOwner()
{
    g_owner = m_previousOwner;
    g_afterEach = std::move(m_previousAfterEach);
}

void ShowMessageBox(const wxString& text, const wxString& caption)
{
    // As wxMessageBox shows it, information icon included.
    wxMessageDialog box(g_owner, text, caption, wxOK | wxCENTRE | wxICON_INFORMATION);
    ShowModal(box);
}

Answer AskYesNoCancel(const wxString& text, const wxString& caption)
{
    wxMessageDialog question(g_owner, text, caption, wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION);
    switch (ShowModal(question)) {
    case wxID_NO:
        return Answer::No;
    case wxID_CANCEL:
        return Answer::Cancel;
    // Whatever is neither No nor Cancel counts as Yes.
    default:
        return Answer::Yes;
    }
}
