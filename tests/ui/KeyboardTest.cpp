// The main window from the keyboard, keys sent through the X server into
// the dialog's own modal run: typing starts in Heslo, Tab follows the
// reading order, and Alt with the underlined letter reaches each button
// and the check box.
#include "DialogTesting.h"
#include "ModalScript.h"
#include "testDialog.h"

#include <wx/checkbox.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui_testing;

namespace {

class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clicks on the four buttons are only noted: bound after the
        // dialog's own handlers, these run first and do not pass them on.
        for (const long id : {testDialog::ID_BUTTON1, testDialog::ID_BUTTON2, testDialog::ID_BUTTON5,
                              testDialog::ID_BUTTON6})
            m_dialog.Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { m_clicked.push_back(id); },
                          static_cast<int>(id));
    }

    bool FocusIs(long id) const { return wxWindow::FindFocus() == m_dialog.FindWindow(id); }

    testDialog m_dialog{nullptr, -1};
    std::vector<long> m_clicked;
};

TEST_F(KeyboardTest, TabFollowsTheReadingOrderFromHeslo)
{
    const std::vector<std::pair<long, const char*>> order = {
        {testDialog::ID_TEXTCTRL2, "Heslo"},      {testDialog::ID_TEXTCTRL3, "heslo znovu"},
        {testDialog::ID_CHECKBOX1, "check box"},  {testDialog::ID_BUTTON1, "Zašifrovat"},
        {testDialog::ID_BUTTON2, "Dešifrovat"},   {testDialog::ID_BUTTON5, "O programu"},
        {testDialog::ID_BUTTON6, "Konec"}};
    std::vector<ScriptStep> steps = {Activate(m_dialog)};
    for (size_t i = 0; i < order.size(); ++i) {
        const long id = order[i].first;
        const bool last = i + 1 == order.size();
        steps.push_back({std::string("the focus on ") + order[i].second, [this, id] { return FocusIs(id); },
                         [last] {
                             if (!last)
                                 PressKey(WXK_TAB);
                         }});
    }
    RunModalScript(m_dialog, steps);
    EXPECT_TRUE(m_clicked.empty());
}

TEST_F(KeyboardTest, AltWithTheUnderlinedLetterReachesEachButtonAndTheCheckBox)
{
    auto* strong = static_cast<wxCheckBox*>(m_dialog.FindWindow(testDialog::ID_CHECKBOX1));
    const auto alt = [](int key) {
        return [key] {
            wxUIActionSimulator keyboard;
            keyboard.Char(key, wxMOD_ALT);
        };
    };
    const auto clicked = [this](size_t count) { return [this, count] { return m_clicked.size() == count; }; };
    RunModalScript(m_dialog, {Activate(m_dialog),
                              {"the focus in Heslo", [this] { return FocusIs(testDialog::ID_TEXTCTRL2); }, alt('s')},
                              {"Alt+S to tick the check box", [strong] { return strong->IsChecked(); }, alt('z')},
                              {"Alt+Z to press Zašifrovat", clicked(1), alt('d')},
                              {"Alt+D to press Dešifrovat", clicked(2), alt('o')},
                              {"Alt+O to press O programu", clicked(3), alt('k')},
                              {"Alt+K to press Konec", clicked(4), {}}});
    EXPECT_EQ(m_clicked, (std::vector<long>{testDialog::ID_BUTTON1, testDialog::ID_BUTTON2, testDialog::ID_BUTTON5,
                                            testDialog::ID_BUTTON6}));
}

} // namespace
