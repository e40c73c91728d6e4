/*
 * Builds the program's modal boxes and turns the toolkit's result ids into answers. Each box is
 * constructed on the current owner and goes through one helper, which sets the button labels,
 * waits for the user and then runs the after-each callback. Owner and callback are file-wide state
 * that a scope object replaces and later puts back, so nested scopes must end in reverse order of
 * creation.
 */
#include "MessageBoxes.h"

#include "DialogButtons.h"
#include "UiText.h"

#include <wx/msgdlg.h>
#include <wx/richmsgdlg.h>

namespace {

wxWindow* g_owner = nullptr;
std::function<void()> g_afterEach;

// `relabel` gives buttons their own texts, after the program's language.
int ShowModal(wxMessageDialogBase& box, const std::function<void(wxMessageDialogBase&)>& relabel = {})
{
    UseProgramLanguageButtons(box);
    if (relabel)
        relabel(box);
    const int answer = box.ShowModal();
    // Empty outside a ScopedMessageOwner, and calling an empty std::function would throw. It runs
    // before the caller sees the answer.
    if (g_afterEach)
        g_afterEach();
    return answer;
}

// The toolkit's default caption in the toolkit's language ("Zpráva" in
// Czech): the toolkit itself translates it only where it supplies it.
wxString ShownCaption(const wxString& caption)
{
    return caption == ui::text::kMessageCaption ? wxGetTranslation(caption) : caption;
}

Answer AnswerOf(int result)
{
    switch (result) {
    case wxID_NO:
        return Answer::No;
    case wxID_CANCEL:
        return Answer::Cancel;
    // Every other id counts as Yes, wxID_OK included, so only boxes with Yes, No and Cancel
    // buttons belong here.
    default:
        return Answer::Yes;
    }
}

constexpr long kQuestionStyle = wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION;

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
    wxMessageDialog box(g_owner, text, ShownCaption(caption), wxOK | wxCENTRE | wxICON_INFORMATION);
    ShowModal(box);
}

Answer AskYesNoCancel(const wxString& text, const wxString& caption)
{
    wxMessageDialog question(g_owner, text, ShownCaption(caption), kQuestionStyle);
    return AnswerOf(ShowModal(question));
}

Answer AskYesNoCancelForAll(const wxString& text, const wxString& caption, bool& forAll)
{
    wxRichMessageDialog question(g_owner, text, ShownCaption(caption), kQuestionStyle);
    question.ShowCheckBox(wxString::FromUTF8(ui::text::kForAllFiles), forAll);
    const Answer answer = AnswerOf(ShowModal(question));
    // Written back whatever the answer, so after Cancel too; WindowBatch therefore checks for
    // Cancel before it remembers the choice.
    forAll = question.IsCheckBoxChecked();
    return answer;
}

bool AskGoOnWithBatch(const wxString& text, const wxString& caption)
{
    // Escape and the close box stop the batch, as Storno does.
    wxMessageDialog box(g_owner, text, ShownCaption(caption), wxOK | wxCANCEL | wxOK_DEFAULT | wxICON_INFORMATION);
    // Any result but wxID_OK counts as stopping.
    return ShowModal(box, [](wxMessageDialogBase& relabelled) {
               relabelled.SetOKCancelLabels(wxString::FromUTF8(ui::text::kGoOn),
                                            wxString::FromUTF8(ui::text::kStopBatch));
           }) == wxID_OK;
}
