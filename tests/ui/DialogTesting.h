// Answering the program's modal dialogs from tests (wx/testing.h), with
// failures reported to GoogleTest and unexpected dialogs dismissed instead
// of blocking the run.
#pragma once

#include "testDialog.h"

#include <gtest/gtest.h>

#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <functional>

namespace ui_testing {

class GtestModalHook : public wxTestingModalHook
{
public:
    GtestModalHook()
        : wxTestingModalHook(__FILE__, __LINE__, "ExpectDialogs")
    {
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        // The main window's own modal run, as the program has it.
        if (dynamic_cast<testDialog*>(dialog))
            return wxID_NONE;
        const int answer = wxTestingModalHook::Enter(dialog);
        return answer == wxID_NONE ? wxID_CANCEL : answer;
    }
    void ReportFailure(const wxString& failure) override { ADD_FAILURE() << failure.utf8_string(); }
};

// Runs `code` and checks that exactly the expected modal dialogs appear,
// in order, each answered as its expectation says.
template <typename... Expectations>
void ExpectDialogs(const std::function<void()>& code, const Expectations&... expectations)
{
    GtestModalHook hook;
    (hook.AddExpectation(expectations), ...);
    code();
    hook.CheckUnmetExpectations();
}

inline void ExpectNoDialog(const std::function<void()>& code)
{
    GtestModalHook hook;
    code();
}

// A message box or question with the given text and caption.
class ExpectMessage : public wxExpectModalBase<wxMessageDialogBase, ExpectMessage>
{
public:
    ExpectMessage(const char* utf8Text, const char* utf8Caption, int answer = wxID_OK,
                  std::function<void(wxMessageDialogBase&)> inspect = {})
        : m_text(wxString::FromUTF8(utf8Text)), m_caption(wxString::FromUTF8(utf8Caption)), m_answer(answer),
          m_inspect(std::move(inspect))
    {
        m_description = "message \"" + m_text + "\"";
    }

protected:
    int OnInvoked(wxMessageDialogBase* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage().utf8_string(), m_text.utf8_string());
        EXPECT_EQ(dialog->GetCaption().utf8_string(), m_caption.utf8_string());
        if (m_inspect)
            m_inspect(*dialog);
        return m_answer;
    }

private:
    wxString m_text;
    wxString m_caption;
    int m_answer;
    std::function<void(wxMessageDialogBase&)> m_inspect;
};

// Any message dialog; `answer` inspects it and returns the button pressed.
class InspectMessage : public wxExpectModalBase<wxMessageDialogBase, InspectMessage>
{
public:
    explicit InspectMessage(std::function<int(wxMessageDialogBase&)> answer)
        : m_answer(std::move(answer))
    {
    }

protected:
    int OnInvoked(wxMessageDialogBase* dialog) const override { return m_answer(*dialog); }

private:
    std::function<int(wxMessageDialogBase&)> m_answer;
};

} // namespace ui_testing
