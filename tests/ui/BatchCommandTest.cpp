// Both batch commands driven through the real dialog: the file choice goes
// through the dialog's chooser seam, every message box and question is
// answered through wx's modal dialog hook.
#include "DialogTesting.h"
#include "TestSupport.h"
#include "testDialog.h"

#include "LastFileFailed.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <list>
#include <memory>

using namespace ui_testing;
using namespace testing_support;

namespace {

const char* const kMessage = "Message";
const char* const kDone = "Hotovo";
const char* const kEncryptDone =
    "Hotovo, soubory jsou zabezpečeny. Naleznete je ve stejné složce, jako originální soubory, název končí na _enc";
const char* const kDecryptDone =
    "Hotovo, heslo bylo odstraněno. Soubory naleznete ve stejné složce, jako originální soubory, název končí na _dec";

class BatchCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dialog = std::make_unique<testDialog>(nullptr, -1);
        m_dialog->Show();
        m_dialog->SetFileChooser([this](wxArrayString& paths) {
            ++m_chooserCalls;
            paths = m_chosen;
            return m_confirmChoice;
        });
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
            WriteSamplePdf(m_dir / name);
    }

    void Choose(std::initializer_list<const char*> names)
    {
        m_chosen.clear();
        for (const char* name : names)
            m_chosen.Add(wxString::FromUTF8((m_dir / name).string()));
    }

    void TypePasswords(const char* first, const char* second)
    {
        static_cast<wxTextCtrl*>(m_dialog->FindWindow(testDialog::ID_TEXTCTRL2))->ChangeValue(wxString::FromUTF8(first));
        static_cast<wxTextCtrl*>(m_dialog->FindWindow(testDialog::ID_TEXTCTRL3))->ChangeValue(wxString::FromUTF8(second));
    }

    void Click(long id)
    {
        wxCommandEvent click(wxEVT_BUTTON, static_cast<int>(id));
        click.SetEventObject(m_dialog->FindWindow(id));
        m_dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
    }

    std::string Overwrite(const char* output) const
    {
        return "Cílový soubor \"" + (m_dir / output).string() + "\" existuje. Přejete si jej přepsat?";
    }

    // The overwrite question for `output`, answered with `answer`.
    ExpectMessage Question(const char* output, int answer)
    {
        m_questions.push_back(Overwrite(output));
        return ExpectMessage(m_questions.back().c_str(), "Cílový soubor existuje", answer, [](wxMessageDialog& box) {
            EXPECT_EQ(box.GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION),
                      wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION);
        });
    }

    TempDir m_dir;
    std::unique_ptr<testDialog> m_dialog;
    wxArrayString m_chosen;
    bool m_confirmChoice = true;
    int m_chooserCalls = 0;
    std::list<std::string> m_questions;
};

TEST_F(BatchCommandTest, EncryptsEveryChosenFileAndReportsCompletion)
{
    Choose({"a.pdf", "b.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, ExpectMessage(kEncryptDone, kDone));
    EXPECT_EQ(g_lastFileFailed, 0);
    EXPECT_NE(QpdfEncryption(m_dir / "a_enc.pdf", "heslo").find("R = 4"), std::string::npos);
    EXPECT_NE(QpdfEncryption(m_dir / "b_enc.pdf", "heslo").find("R = 4"), std::string::npos);
    EXPECT_EQ(static_cast<wxTextCtrl*>(m_dialog->FindWindow(testDialog::ID_TEXTCTRL2))->GetValue(), "heslo")
        << "the fields keep their contents";
}

TEST_F(BatchCommandTest, StrongCipherBoxSelectsAes256)
{
    Choose({"a.pdf"});
    TypePasswords("heslíčko", "heslíčko");
    static_cast<wxCheckBox*>(m_dialog->FindWindow(testDialog::ID_CHECKBOX1))->SetValue(true);
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, ExpectMessage(kEncryptDone, kDone));
    EXPECT_NE(QpdfEncryption(m_dir / "a_enc.pdf", "heslíčko").find("R = 6"), std::string::npos);
}

TEST_F(BatchCommandTest, MismatchedPasswordsStopAfterTheFileChoice)
{
    Choose({"a.pdf"});
    TypePasswords("heslo", "Heslo");
    for (const long button : {testDialog::ID_BUTTON1, testDialog::ID_BUTTON2}) {
        const int callsBefore = m_chooserCalls;
        ExpectDialogs([&] { Click(button); },
                      InspectMessage([&](wxMessageDialog& box) {
                          EXPECT_EQ(m_chooserCalls, callsBefore + 1) << "files are chosen first";
                          EXPECT_EQ(box.GetMessage().utf8_string(), "Hesla se neshodují");
                          EXPECT_EQ(box.GetCaption(), kMessage);
                          return wxID_OK;
                      }));
        EXPECT_EQ(g_lastFileFailed, 1);
    }
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

TEST_F(BatchCommandTest, CancelledChoiceProcessesNothing)
{
    Choose({"a.pdf"});
    m_confirmChoice = false; // a stale list from an earlier choice must not be reused
    TypePasswords("heslo", "heslo");
    ExpectNoDialog([&] { Click(testDialog::ID_BUTTON1); });
    EXPECT_EQ(g_lastFileFailed, 1);
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

TEST_F(BatchCommandTest, PasswordsThatCannotProtectAreRefusedBeforeAnyFile)
{
    Choose({"a.pdf"});
    TypePasswords("", "");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, ExpectMessage("Heslo nesmí být prázdné", kMessage));
    TypePasswords("čeština", "čeština");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage("Heslo obsahuje znaky, které 128bit šifrování nepodporuje (např. č, š, á, ü). "
                                "Pro 128bit šifrování použijte jen písmena bez diakritiky, číslice a běžné symboly, "
                                "nebo zaškrtněte silné 256bit šifrování.",
                                kMessage));
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

TEST_F(BatchCommandTest, NoAtTheQuestionSkipsThatFileOnly)
{
    WriteFile(m_dir / "b_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("b_enc.pdf", wxID_NO),
                  ExpectMessage(kEncryptDone, kDone));
    EXPECT_EQ(ReadFile(m_dir / "b_enc.pdf"), "older output");
    EXPECT_EQ(QpdfPageCount(m_dir / "a_enc.pdf", "heslo"), 3);
    EXPECT_EQ(QpdfPageCount(m_dir / "c_enc.pdf", "heslo"), 3);
}

TEST_F(BatchCommandTest, NoForTheLastFileWithholdsCompletion)
{
    WriteFile(m_dir / "c_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("c_enc.pdf", wxID_NO));
    EXPECT_EQ(g_lastFileFailed, 1);
    EXPECT_TRUE(fs::exists(m_dir / "a_enc.pdf"));
    EXPECT_EQ(ReadFile(m_dir / "c_enc.pdf"), "older output");
}

TEST_F(BatchCommandTest, CancelAtTheQuestionEndsTheBatch)
{
    WriteFile(m_dir / "b_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("b_enc.pdf", wxID_CANCEL));
    EXPECT_TRUE(fs::exists(m_dir / "a_enc.pdf"));
    EXPECT_EQ(ReadFile(m_dir / "b_enc.pdf"), "older output");
    EXPECT_FALSE(fs::exists(m_dir / "c_enc.pdf"));
}

TEST_F(BatchCommandTest, YesReplacesTheExistingOutput)
{
    WriteFile(m_dir / "a_enc.pdf", "older output");
    Choose({"a.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("a_enc.pdf", wxID_YES),
                  ExpectMessage(kEncryptDone, kDone));
    EXPECT_EQ(QpdfPageCount(m_dir / "a_enc.pdf", "heslo"), 3);
}

TEST_F(BatchCommandTest, SameStemMeetsTheQuestionForTheSecondFile)
{
    fs::copy_file(m_dir / "a.pdf", m_dir / "a.txt");
    Choose({"a.pdf", "a.txt"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("a_enc.pdf", wxID_YES),
                  ExpectMessage(kEncryptDone, kDone));
}

TEST_F(BatchCommandTest, FailureInTheMiddleIsReportedAndTheBatchGoesOn)
{
    WriteFile(m_dir / "bad.pdf", "garbage");
    Choose({"a.pdf", "bad.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage("Soubor se nepodařilo načíst. Soubor je poškozený nebo nejde o PDF dokument.", "Chyba"),
                  ExpectMessage(kEncryptDone, kDone));
    EXPECT_TRUE(fs::exists(m_dir / "c_enc.pdf"));
    EXPECT_FALSE(fs::exists(m_dir / "bad_enc.pdf"));
}

TEST_F(BatchCommandTest, FolderThatVanishesAfterTheChoiceFailsOnlyItsFile)
{
    fs::create_directory(m_dir / "gone");
    WriteSamplePdf(m_dir / "gone" / "b.pdf");
    m_dialog->SetFileChooser([this](wxArrayString& paths) {
        for (const fs::path& path : {m_dir / "a.pdf", m_dir / "gone" / "b.pdf", m_dir / "c.pdf"})
            paths.Add(wxString::FromUTF8(path.string()));
        fs::remove_all(m_dir / "gone");
        return true;
    });
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage("Soubor se nepodařilo načíst. Soubor je poškozený nebo nejde o PDF dokument.", "Chyba"),
                  ExpectMessage(kEncryptDone, kDone));
    EXPECT_TRUE(fs::exists(m_dir / "a_enc.pdf"));
    EXPECT_TRUE(fs::exists(m_dir / "c_enc.pdf"));
    EXPECT_FALSE(fs::exists(m_dir / "gone"));
}

TEST_F(BatchCommandTest, DecryptsAndReportsAWrongPasswordPerFile)
{
    ASSERT_EQ(RunCommand("qpdf --encrypt heslo heslo 256 -- " + Quote(m_dir / "a.pdf") + " " +
                         Quote(m_dir / "a_locked.pdf")).exitCode, 0);
    ASSERT_EQ(RunCommand("qpdf --encrypt jine jine 256 -- " + Quote(m_dir / "b.pdf") + " " +
                         Quote(m_dir / "b_locked.pdf")).exitCode, 0);
    Choose({"a_locked.pdf", "b_locked.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON2); }, ExpectMessage("Nebylo zadáno správné heslo", "Chyba"),
                  ExpectMessage(kDecryptDone, kDone));
    EXPECT_NE(QpdfEncryption(m_dir / "a_locked_dec.pdf").find("not encrypted"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir / "b_locked_dec.pdf"));
    EXPECT_EQ(PdfText(m_dir / "c_dec.pdf"), PdfText(m_dir / "c.pdf")) << "a plain file is simply copied";
}

TEST_F(BatchCommandTest, ProtectedThenUnprotectedThroughTheDialog)
{
    Choose({"a.pdf"});
    TypePasswords("Tajne-123", "Tajne-123");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, ExpectMessage(kEncryptDone, kDone));
    Choose({"a_enc.pdf"});
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON2); }, ExpectMessage(kDecryptDone, kDone));
    EXPECT_EQ(PdfText(m_dir / "a_enc_dec.pdf"), PdfText(m_dir / "a.pdf"));
}

} // namespace
