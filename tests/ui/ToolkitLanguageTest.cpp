// The toolkit speaks Czech with the program: the buttons GTK draws on the
// program's questions and message boxes, the file chooser in the system's
// language, and numbers in PDF files unchanged by the locale. The suite
// runs under the system's locale as it is, under a Czech and under an
// English one (see tests/CMakeLists.txt); HESLOVNA_TEST_LANGUAGE names the
// one set up.
#include "DialogTesting.h"
#include "MessageBoxes.h"
#include "NativeDialogs.h"
#include "testDialog.h"
#include "TestSupport.h"

#include <wx/filedlg.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

using namespace ui_testing;
using namespace testing_support;

namespace {

std::string TestLanguage()
{
    const char* language = std::getenv("HESLOVNA_TEST_LANGUAGE");
    return language ? language : "";
}

bool Contains(const std::vector<std::string>& labels, const char* label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

TEST(ToolkitLanguageTest, ProcessRunsInTheSystemsLocaleWithCNumbers)
{
    const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
    if (TestLanguage() == "cs") {
        EXPECT_EQ(messages.rfind("cs_CZ", 0), 0u) << messages;
    } else if (TestLanguage() == "en") {
        EXPECT_EQ(messages.rfind("en_US", 0), 0u) << messages;
    }
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST(ToolkitLanguageTest, QuestionsAndMessageBoxesShowCzechButtons)
{
    ASSERT_NE(wxTranslations::Get()->GetTranslatedString("&Yes"), nullptr)
        << "the toolkit's Czech catalogue (wx3.2-i18n) is installed with the program";
    {
        NativeDialogReader reader(GTK_RESPONSE_NO);
        EXPECT_EQ(AskYesNoCancel("Přepsat?", "Cílový soubor existuje"), Answer::No);
        EXPECT_EQ(reader.buttonLabels, (std::vector<std::string>{"Ne", "Storno", "Ano"}));
    }
    {
        NativeDialogReader reader(GTK_RESPONSE_OK);
        ShowMessageBox("Hotovo", "Hotovo");
        EXPECT_EQ(reader.buttonLabels, (std::vector<std::string>{"OK"}));
    }
}

TEST(ToolkitLanguageTest, FileChooserFollowsTheSystemLanguage)
{
    testDialog dialog(nullptr, -1);
    NativeDialogReader reader(GTK_RESPONSE_CANCEL);
    EXPECT_EQ(dialog.GetFileDialog()->ShowModal(), wxID_CANCEL);
    const bool czech = TestLanguage() == "cs";
    EXPECT_TRUE(Contains(reader.buttonLabels, czech ? "Otevřít" : "Open")) << ::testing::PrintToString(reader.buttonLabels);
    EXPECT_TRUE(Contains(reader.buttonLabels, czech ? "Zrušit" : "Cancel"));
}

// PoDoFo reads and writes real numbers; under a Czech locale a decimal
// comma must reach neither the parser nor the output.
TEST(ToolkitLanguageTest, RealNumbersKeepTheirDecimalPointInOutputs)
{
    TempDir dir;
    WriteSignedPdf(dir / "a.pdf", "unsigned"); // /MediaBox [0 0 595.28 841.89]
    WriteSamplePdf(dir / "b.pdf");
    testDialog dialog(nullptr, -1);
    dialog.SetFileChooser([&](wxArrayString& paths) {
        paths.Add(wxString::FromUTF8((dir / "a.pdf").string()));
        paths.Add(wxString::FromUTF8((dir / "b.pdf").string()));
        return true;
    });
    static_cast<wxTextCtrl*>(dialog.FindWindow(testDialog::ID_TEXTCTRL2))->ChangeValue("heslo");
    static_cast<wxTextCtrl*>(dialog.FindWindow(testDialog::ID_TEXTCTRL3))->ChangeValue("heslo");
    ExpectDialogs(
        [&] {
            wxCommandEvent click(wxEVT_BUTTON, static_cast<int>(testDialog::ID_BUTTON1));
            dialog.FindWindow(testDialog::ID_BUTTON1)->GetEventHandler()->ProcessEvent(click);
        },
        InspectMessage([](wxMessageDialogBase& box) {
            EXPECT_EQ(box.GetCaption(), "Hotovo");
            return wxID_OK;
        }));
    EXPECT_EQ(RunCommand("qpdf --check --password=heslo " + Quote(dir / "a_enc.pdf")).exitCode, 0);
    const std::string page =
        RunCommand("qpdf --password=heslo --show-object=3 " + Quote(dir / "a_enc.pdf")).output;
    EXPECT_NE(page.find("/MediaBox [ 0 0 595.28 841.89 ]"), std::string::npos) << page;
}

} // namespace
