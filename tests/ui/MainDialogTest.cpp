// The main window as the user meets it.
#include "AppIcon.h"
#include "DialogTesting.h"
#include "testDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

using namespace ui_testing;

namespace {

// Checks the main window by building a real testDialog and asking wxWidgets what it contains:
// identifiers, labels, fonts, sizer layout, focus and the dialogs it opens. SetUp gives a test its
// own dialog, so text or focus left by one cannot reach another. Controls are looked up by
// identifier or by window name, and the identifier test ties the two together. Most tests only
// read properties, while those for the about box and for quitting send button events or a
// simulated click. RunModalAnd carries the quitting tests, because ShowModal blocks and the action
// has to be queued beforehand.
class MainDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { m_dialog = std::make_unique<testDialog>(nullptr, -1); }

    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns one. A wrong type fails like a missing name, since dynamic_cast yields
    // null for both.
    template <typename T>
    T* Control(const char* name)
    {
        auto* window = dynamic_cast<T*>(m_dialog->FindWindow(wxString(name)));
        EXPECT_NE(window, nullptr) << name;
        return window;
    }

    std::unique_ptr<testDialog> m_dialog;
};

TEST_F(MainDialogTest, IdentifiersAreAllocatedInOrderAndNameTheirControls)
{
    // The order of this list is the expected order of allocation, so a new control belongs at the
    // place where its identifier is allocated, not at the end.
    const std::vector<std::pair<long, const char*>> ids = {
        {testDialog::ID_STATICTEXT4, "ID_STATICTEXT4"}, {testDialog::ID_STATICTEXT5, "ID_STATICTEXT5"},
        {testDialog::ID_STATICTEXT1, "ID_STATICTEXT1"}, {testDialog::ID_STATICTEXT2, "ID_STATICTEXT2"},
        {testDialog::ID_STATICTEXT6, "ID_STATICTEXT6"}, {testDialog::ID_TEXTCTRL2, "ID_TEXTCTRL2"},
        {testDialog::ID_STATICTEXT7, "ID_STATICTEXT7"}, {testDialog::ID_TEXTCTRL3, "ID_TEXTCTRL3"},
        {testDialog::ID_CHECKBOX1, "ID_CHECKBOX1"},     {testDialog::ID_BUTTON1, "ID_BUTTON1"},
        {testDialog::ID_BUTTON2, "ID_BUTTON2"},         {testDialog::ID_BUTTON5, "ID_BUTTON5"},
        {testDialog::ID_BUTTON6, "ID_BUTTON6"}};
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            // Strictly greater also rules out two controls sharing an identifier; gaps between
            // neighbours are allowed.
            EXPECT_GT(ids[i].first, ids[i - 1].first) << ids[i].second;
        }
        wxWindow* control = m_dialog->FindWindow(ids[i].first);
        // ASSERT ends the test here, before the null pointer would be used on the next line.
        ASSERT_NE(control, nullptr) << ids[i].second;
        EXPECT_EQ(control->GetName(), ids[i].second);
    }
    EXPECT_EQ(m_dialog->GetName(), "id");
    EXPECT_EQ(m_dialog->GetTitle(), "Heslovna");
    // The mask includes wxRESIZE_BORDER but the expected value does not, so the comparison fails
    // if the dialog becomes resizable as well as when one of the other three styles is lost.
    EXPECT_EQ(m_dialog->GetWindowStyleFlag() & (wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
}

TEST_F(MainDialogTest, TextsFieldsAndButtonsAreAsDesigned)
{
    // The label as shown, and as given to the toolkit with its access key
    // marked (the same where there is none).
    const std::vector<std::tuple<const char*, const char*, const char*>> labels = {
        {"ID_STATICTEXT4", "Jak postupovat:", "Jak postupovat:"},
        {"ID_STATICTEXT5", "Zadejte heslo a následně jej zopakujte pro kontrolu",
         "Zadejte heslo a následně jej zopakujte pro kontrolu"},
        {"ID_STATICTEXT1", "Klikněte na Zašifrovat a vyberte soubory, které chcete zaheslovat",
         "Klikněte na Zašifrovat a vyberte soubory, které chcete zaheslovat"},
        {"ID_STATICTEXT2", "Pro odstranění hesla postupujte obdobně, jen vyberte tlačítko Dešifrovat",
         "Pro odstranění hesla postupujte obdobně, jen vyberte tlačítko Dešifrovat"},
        {"ID_STATICTEXT6", "Heslo", "Heslo"},
        {"ID_STATICTEXT7", "heslo znovu", "heslo znovu"},
        {"ID_CHECKBOX1", "Použít silné 256bit šifrování (starší PDF prohlížeče nemusí podporovat)",
         "Použít &silné 256bit šifrování (starší PDF prohlížeče nemusí podporovat)"},
        {"ID_BUTTON1", "Zašifrovat", "&Zašifrovat"},
        {"ID_BUTTON2", "Dešifrovat", "&Dešifrovat"},
        {"ID_BUTTON5", "O programu", "&O programu"},
        {"ID_BUTTON6", "Konec", "&Konec"}};
    for (const auto& [name, shown, marked] : labels) {
        // GetLabel keeps the access key mark: "&Konec" is returned as it is and becomes "Konec"
        // once the mnemonic is removed. Both sides are compared as UTF-8, so the accented letters
        // do not depend on the locale's conversion.
        EXPECT_EQ(wxControl::RemoveMnemonics(m_dialog->FindWindow(wxString(name))->GetLabel()).utf8_string(), shown) << name;
        EXPECT_EQ(m_dialog->FindWindow(wxString(name))->GetLabel().utf8_string(), marked) << name;
    }

    for (const char* name : {"ID_TEXTCTRL2", "ID_TEXTCTRL3"}) {
        auto* field = Control<wxTextCtrl>(name);
        EXPECT_TRUE(field->HasFlag(wxTE_PASSWORD)) << name;
        EXPECT_TRUE(field->IsEmpty());
        EXPECT_EQ(field->GetMinSize(), wxSize(120, 21));
    }
    EXPECT_FALSE(Control<wxCheckBox>("ID_CHECKBOX1")->IsChecked());
    for (const char* name : {"ID_BUTTON1", "ID_BUTTON2", "ID_BUTTON5", "ID_BUTTON6"})
        EXPECT_EQ(Control<wxButton>(name)->GetMinSize(), wxSize(150, 30)) << name;

    EXPECT_EQ(Control<wxButton>("ID_BUTTON1")->GetFont().GetFaceName(), "Terminal");
    EXPECT_NE(Control<wxButton>("ID_BUTTON2")->GetFont().GetFaceName(), "Terminal");
}

TEST_F(MainDialogTest, PasswordFieldHasTheFocusWhenShown)
{
    m_dialog->Show();
    // Focus arrives through events, so they are pumped until some window has it, for 50 rounds of
    // 20 ms, about a second of waiting. If none ever gets it, the null pointer fails the
    // comparison below.
    for (int i = 0; i < 50 && wxWindow::FindFocus() == nullptr; ++i) {
        wxYield();
        wxMilliSleep(20);
    }
    EXPECT_EQ(wxWindow::FindFocus(), m_dialog->FindWindow(testDialog::ID_TEXTCTRL2));
}

TEST_F(MainDialogTest, FileDialogOffersSeveralPdfFiles)
{
    wxFileDialog* files = m_dialog->GetFileDialog();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->GetMessage(), "Vybrat soubor");
    EXPECT_EQ(files->GetWildcard(), "*.pdf");
    EXPECT_EQ(files->GetWindowStyleFlag() & (wxFD_OPEN | wxFD_MULTIPLE), wxFD_OPEN | wxFD_MULTIPLE);
    EXPECT_EQ(files->GetName(), "wxFileDialog");
    // A parent window destroys its children, so a file dialog in this list would be deleted along
    // with them.
    EXPECT_FALSE(m_dialog->GetChildren().Find(files)) << "it outlives the dialog's children";
}

TEST_F(MainDialogTest, SizersHoldTextsOnTheLeftAndButtonsOnTheRight)
{
    auto* main = dynamic_cast<wxBoxSizer*>(m_dialog->GetSizer());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetOrientation(), wxHORIZONTAL);
    ASSERT_EQ(main->GetItemCount(), 2u);

    // The index is written as size_t{0} because a plain 0 could also be a null window or sizer
    // pointer, which makes the GetItem overloads ambiguous.
    auto* texts = dynamic_cast<wxFlexGridSizer*>(main->GetItem(size_t{0})->GetSizer());
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->GetCols(), 1);
    ASSERT_EQ(texts->GetItemCount(), 6u);
    // The fifth row must be a nested sizer; an item holding a window returns a null sizer, and the
    // cast passes that on to the assertion.
    auto* passwords = dynamic_cast<wxFlexGridSizer*>(texts->GetItem(size_t{4})->GetSizer());
    ASSERT_NE(passwords, nullptr);
    EXPECT_EQ(passwords->GetCols(), 4);
    EXPECT_EQ(passwords->GetItem(size_t{1})->GetWindow()->GetId(), testDialog::ID_TEXTCTRL2);
    EXPECT_EQ(texts->GetItem(size_t{5})->GetWindow()->GetId(), testDialog::ID_CHECKBOX1);

    auto* buttons = dynamic_cast<wxBoxSizer*>(main->GetItem(size_t{1})->GetSizer());
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->GetOrientation(), wxVERTICAL);
    ASSERT_EQ(buttons->GetItemCount(), 4u);
    const long order[] = {testDialog::ID_BUTTON1, testDialog::ID_BUTTON2, testDialog::ID_BUTTON5,
                          testDialog::ID_BUTTON6};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons->GetItem(i)->GetWindow()->GetId(), order[i]);
        // wxALL combines the bits of four sides, so the masked value is compared with the whole; a
        // border on one side only would also be non-zero.
        EXPECT_EQ(buttons->GetItem(i)->GetFlag() & wxALL, wxALL);
        EXPECT_EQ(buttons->GetItem(i)->GetBorder(), 5);
    }
    EXPECT_EQ(m_dialog->GetMinSize(), m_dialog->GetSize()) << "sized to fit, and no smaller";
}

TEST(ApplicationIconTest, ComesInEveryDrawnSize)
{
    const wxIconBundle icons = ApplicationIcons();
    ASSERT_EQ(icons.GetIconCount(), 6u);
    // FALLBACK_NONE stops the bundle from offering a neighbouring size, so a missing 48 cannot be
    // covered by 32 or 64. With the count of six above, these are the only sizes.
    for (const int size : {16, 32, 48, 64, 128, 256})
        EXPECT_EQ(icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE).GetWidth(), size) << size;
}

TEST_F(MainDialogTest, AboutShowsThreeParagraphsAndOk)
{
    ExpectDialogs(
        [&] {
            wxCommandEvent click(wxEVT_BUTTON, testDialog::ID_BUTTON5);
            // ProcessEvent runs the handler before it returns, so the box opens while
            // ExpectDialogs is still running this action.
            m_dialog->FindWindow(testDialog::ID_BUTTON5)->GetEventHandler()->ProcessEvent(click);
        },
        InspectMessage([](wxMessageDialogBase& box) {
            EXPECT_EQ(box.GetCaption().utf8_string(), "O programu");
            EXPECT_EQ(box.GetParent(), nullptr);
            const wxString text = box.GetMessage();
            const wxArrayString paragraphs = wxSplit(text, '\n');
            // A blank line between paragraphs becomes one empty string: "a\n\nb\n\nc" splits into
            // a, "", b, "", c, which gives 2.
            EXPECT_EQ(std::count(paragraphs.begin(), paragraphs.end(), wxString()), 2) << text; // three paragraphs
            // Needed beside the count, because "a\n\n\nb" also yields two empty strings with only
            // two paragraphs.
            EXPECT_FALSE(text.Contains("\n\n\n"));
            EXPECT_TRUE(text.Contains("wxWidgets") && text.Contains("PoDoFo") && text.Contains("OpenSSL"));
            EXPECT_TRUE(text.Contains("Heslovna verze " HESLOVNA_VERSION ".")) << "the build's version";
            // The address on a line of its own, which is never wrapped.
            EXPECT_TRUE(text.AfterLast('\n').StartsWith("https://")) << text;
            EXPECT_FALSE(text.AfterLast('\n').Contains(" "));
            const long style = box.GetMessageDialogStyle();
            EXPECT_TRUE(style & wxOK);
            EXPECT_FALSE(style & (wxCANCEL | wxYES_NO));
            return wxID_OK;
        }));
}

// Ends a modal run from inside it, as a user would.
int RunModalAnd(testDialog& dialog, std::function<void()> action)
{
    // Queued before ShowModal, which returns only when the run has ended; the dialog's event loop
    // then picks the action up. The action must end the run, or the call never returns.
    dialog.CallAfter(std::move(action));
    return dialog.ShowModal();
}

TEST_F(MainDialogTest, QuitEndsTheModalRunLikeTheCloseBox)
{
    EXPECT_EQ(RunModalAnd(*m_dialog,
                          [&] {
                              wxCommandEvent click(wxEVT_BUTTON, testDialog::ID_BUTTON6);
                              m_dialog->FindWindow(testDialog::ID_BUTTON6)->GetEventHandler()->ProcessEvent(click);
                          }),
              wxID_CANCEL);
    // The same dialog is run a second time, which works because ending a modal run hides the
    // dialog without destroying it.
    EXPECT_EQ(RunModalAnd(*m_dialog, [&] { m_dialog->Close(); }), wxID_CANCEL);
}

TEST_F(MainDialogTest, ClickingKonecWithTheMouseEndsTheModalRun)
{
    wxButton* quit = Control<wxButton>("ID_BUTTON6");
    const int result = RunModalAnd(*m_dialog, [&] {
        // Give the window manager-less display a moment to map the dialog.
        for (int i = 0; i < 10; ++i) {
            wxYield();
            wxMilliSleep(20);
        }
        wxUIActionSimulator mouse;
        // Screen coordinates are needed here. The offset of 20, 10 falls inside the button, whose
        // minimum size is 150 by 30.
        mouse.MouseMove(quit->GetScreenRect().GetPosition() + wxPoint(20, 10));
        // Lets the pointer's move be handled before the press, so that the click is delivered to
        // the button.
        wxYield();
        mouse.MouseClick();
        wxYield();
        if (m_dialog->IsModal()) // the simulator had no effect: end the run and fail
        {
            ADD_FAILURE() << "the simulated click did not reach the button";
            // Without this ShowModal would keep waiting and hang the suite. wxID_ABORT differs
            // from the wxID_CANCEL expected below, so the result check fails too.
            m_dialog->EndModal(wxID_ABORT);
        }
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

} // namespace
