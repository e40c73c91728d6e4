// Both batch commands driven through the real dialog: the file choice goes
// through the dialog's chooser seam, every message box and question is
// answered through wx's modal dialog hook.
#include "BatchCommandFixture.h"
#include "DialogTesting.h"
#include "ModalScript.h"
#include "NativeDialogs.h"
#include "testDialog.h"
#include "TestSupport.h"

#include "BatchCommand.h"
#include "BatchProgress.h"
#include "BatchTally.h"
#include "CountedTexts.h"
#include "DroppedFiles.h"
#include "LastFileFailed.h"
#include "WindowPlacement.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtk/gtk.h>

#include <list>
#include <tuple>
#include <memory>

using namespace ui_testing;
using namespace testing_support;

namespace {

// The plain path: two files, matching passwords, the 256-bit box left unticked. ExpectDialogs
// lists the boxes that must appear in order, so a closing message here also means that no question
// or error came before it.
TEST_F(BatchCommandTest, EncryptsEveryChosenFileAndReportsCompletion)
{
    Choose({"a.pdf", "b.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, ExpectMessage(kEncryptDone, kDone));
    // The flag is 0 after a batch whose last file was written. Refused passwords, a cancelled
    // choice or a skipped last file leave it at 1, as the tests below check.
    EXPECT_EQ(g_lastFileFailed, 0);
    // qpdf prints the revision of the standard security handler: 4 for the 128-bit protection used
    // while the box is unticked, 6 once StrongCipherBoxSelectsAes256 ticks it.
    EXPECT_NE(QpdfEncryption(m_dir / "a_enc.pdf", "heslo").find("R = 4"), std::string::npos);
    EXPECT_NE(QpdfEncryption(m_dir / "b_enc.pdf", "heslo").find("R = 4"), std::string::npos);
    EXPECT_EQ(static_cast<wxTextCtrl*>(m_dialog->FindWindow(testDialog::ID_TEXTCTRL2))->GetValue(), "heslo")
        << "the fields keep their contents";
}

// Started for files from a file manager: the preset command works on them
// without asking, Enter presses its button, and the other command still
// asks for its files.
TEST_F(BatchCommandTest, PresetFilesGoToTheirCommandOnly)
{
    wxArrayString preset;
    for (const char* name : {"a.pdf", "b.pdf"})
        preset.Add(wxString::FromUTF8((m_dir / name).string()));
    m_dialog->PresetBatch(BatchKind::Encrypt, preset);
    EXPECT_EQ(m_dialog->GetDefaultItem(), m_dialog->FindWindow(testDialog::ID_BUTTON1)) << "Enter presses it";

    // A decoy for the chooser. If the preset command asked for files after all, it would get
    // c.pdf, the call counter would leave 0 and c_enc.pdf would turn up in the folder.
    Choose({"c.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, ExpectMessage(kEncryptDone, kDone));
    EXPECT_EQ(m_chooserCalls, 0);
    EXPECT_EQ(PdfText(m_dir / "b_enc.pdf", "heslo"), PdfText(m_dir / "b.pdf"));
    EXPECT_EQ(QpdfPageCount(m_dir / "a_enc.pdf", "heslo"), 3);

    // The passwords are still in the fields from the first command, so a_enc.pdf opens with them.
    // The counter goes from 0 to 1 here, which shows that the preset list does not reach the other
    // button.
    Choose({"a_enc.pdf"});
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON2); }, ExpectMessage(kDecryptDone, kDone));
    EXPECT_EQ(m_chooserCalls, 1);
    // Compares the whole folder, so a stray output fails as well as a missing one. The suffix is
    // added to the full stem, which turns a_enc.pdf into a_enc_dec.pdf.
    EXPECT_EQ(m_dir.Entries(),
              (std::vector<std::string>{"a.pdf", "a_enc.pdf", "a_enc_dec.pdf", "b.pdf", "b_enc.pdf", "c.pdf"}));
}

TEST_F(BatchCommandTest, StrongCipherBoxSelectsAes256)
{
    Choose({"a.pdf"});
    // Contains č, which the 128-bit method refuses (see
    // PasswordsThatCannotProtectAreRefusedBeforeAnyFile). The password passes here because the box
    // is ticked, so the check has to depend on the cipher.
    TypePasswords("heslíčko", "heslíčko");
    // SetValue sends no check box event, so the command has to go by the state of the box when it
    // starts and not by a click on it.
    static_cast<wxCheckBox*>(m_dialog->FindWindow(testDialog::ID_CHECKBOX1))->SetValue(true);
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, ExpectMessage(kEncryptDone, kDone));
    EXPECT_NE(QpdfEncryption(m_dir / "a_enc.pdf", "heslíčko").find("R = 6"), std::string::npos);
}

// The two passwords differ in the case of one letter, so the comparison has to be exact. Both
// commands make the same check, and neither may leave an output behind.
TEST_F(BatchCommandTest, MismatchedPasswordsStopAfterTheFileChoice)
{
    Choose({"a.pdf"});
    TypePasswords("heslo", "Heslo");
    for (const long button : {testDialog::ID_BUTTON1, testDialog::ID_BUTTON2}) {
        const int callsBefore = m_chooserCalls;
        ExpectDialogs([&] { Click(button); },
                      InspectMessage([&](wxMessageDialogBase& box) {
                          // Checked while the box is open. The counter keeps running through the
                          // loop, 0 to 1 for the first button and 1 to 2 for the second, so each
                          // pass compares with its own starting value.
                          EXPECT_EQ(m_chooserCalls, callsBefore + 1) << "files are chosen first";
                          EXPECT_EQ(box.GetMessage().utf8_string(), "Hesla se neshodují");
                          EXPECT_EQ(box.GetCaption().utf8_string(), MessageCaption());
                          return wxID_OK;
                      }));
        EXPECT_EQ(g_lastFileFailed, 1);
    }
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

TEST_F(BatchCommandTest, CancelledChoiceProcessesNothing)
{
    // The chooser still hands over a.pdf although it returns false, so the return value alone has
    // to stop the batch. The passwords are valid too and cannot be what stops it.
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
    // Two empty fields are equal and pass the comparison, so it takes a separate check to refuse
    // them. The second pair below also matches and fails on its letters instead.
    TypePasswords("", "");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, ExpectMessage("Heslo nesmí být prázdné", MessageCaption()));
    TypePasswords("čeština", "čeština");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage("Heslo obsahuje znaky, které 128bit šifrování nepodporuje (např. č, š, á, ü). "
                                "Pro 128bit šifrování použijte jen písmena bez diakritiky, číslice a běžné symboly, "
                                "nebo zaškrtněte silné 256bit šifrování.",
                                MessageCaption()));
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

TEST_F(BatchCommandTest, NoAtTheQuestionSkipsThatFileOnly)
{
    // Only the existence of the file matters for the question. Its text is not a PDF, so reading
    // back the same bytes at the end proves that the skipped output was left alone.
    WriteFile(m_dir / "b_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    // a.pdf and c.pdf are written and b.pdf is skipped, which gives 2 of 3. One skipped file is
    // enough to replace the plain "Hotovo" by the summary.
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("b_enc.pdf", wxID_NO),
                  Summary("Zašifrováno 2 z 3 souborů. 1 soubor byl přeskočen (existující cílový soubor nebyl přepsán)."));
    EXPECT_EQ(ReadFile(m_dir / "b_enc.pdf"), "older output");
    EXPECT_EQ(QpdfPageCount(m_dir / "a_enc.pdf", "heslo"), 3);
    EXPECT_EQ(QpdfPageCount(m_dir / "c_enc.pdf", "heslo"), 3);
}

TEST_F(BatchCommandTest, NoForTheLastFileWithholdsCompletion)
{
    WriteFile(m_dir / "c_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("c_enc.pdf", wxID_NO),
                  Summary("Zašifrováno 2 z 3 souborů. 1 soubor byl přeskočen (existující cílový soubor nebyl přepsán)."));
    // The flag follows the last file, not the batch as a whole: two files were written, yet the
    // refused c.pdf leaves it at 1. In SameDialogsAndFilesAsOneAtATime the last file succeeds
    // after earlier failures and the flag is 0.
    EXPECT_EQ(g_lastFileFailed, 1);
    EXPECT_TRUE(fs::exists(m_dir / "a_enc.pdf"));
    EXPECT_EQ(ReadFile(m_dir / "c_enc.pdf"), "older output");
}

TEST_F(BatchCommandTest, CancelAtTheQuestionEndsTheBatch)
{
    WriteFile(m_dir / "b_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    // Cancel counts the file it was given for as skipped and the files after it as not processed:
    // 1 written, 1 skipped and 1 untouched make up the 3 chosen.
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("b_enc.pdf", wxID_CANCEL),
                  Summary("Zpracování přerušeno: hotovo 1 z 3 souborů, ostatní zůstaly beze změny. 1 soubor byl "
                          "přeskočen (existující cílový soubor nebyl přepsán). Po přerušení už nebyl zpracován 1 soubor.",
                          kStopped));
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
    // The old content was not a PDF, so qpdf can count three pages only if the file was really
    // replaced.
    EXPECT_EQ(QpdfPageCount(m_dir / "a_enc.pdf", "heslo"), 3);
}

// Both inputs lead to a_enc.pdf because the output name is built from the stem. The folder has no
// such file at the start: the first input creates it, so the check for an existing output has to
// see what the same batch has written.
TEST_F(BatchCommandTest, SameStemMeetsTheQuestionForTheSecondFile)
{
    // A byte copy of a PDF under another extension. Files that come through the chooser are taken
    // whatever their extension, while dropped files are filtered by it.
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
    // One file, c.pdf, remains after bad.pdf, so the message offers to go on or stop. FileMessage
    // answers wxID_OK unless told otherwise, and the batch continues.
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, FileMessage(m_dir / "bad.pdf", kDamaged, "Chyba", 1),
                  Summary("Zašifrováno 2 z 3 souborů. 1 soubor se nepodařilo zpracovat (poškozený soubor)."));
    EXPECT_TRUE(fs::exists(m_dir / "c_enc.pdf"));
    EXPECT_FALSE(fs::exists(m_dir / "bad_enc.pdf"));
}

TEST_F(BatchCommandTest, FolderThatVanishesAfterTheChoiceFailsOnlyItsFile)
{
    fs::create_directory(m_dir / "gone");
    WriteSamplePdf(m_dir / "gone" / "b.pdf");
    // Replaces the chooser of the fixture. It hands over three paths and then deletes the folder
    // of the second, so the choice was valid when made but that file is gone by the time the batch
    // opens it.
    m_dialog->SetFileChooser([this](wxArrayString& paths) {
        for (const fs::path& path : {m_dir / "a.pdf", m_dir / "gone" / "b.pdf", m_dir / "c.pdf"})
            paths.Add(wxString::FromUTF8(path.string()));
        fs::remove_all(m_dir / "gone");
        return true;
    });
    TypePasswords("heslo", "heslo");
    // A file that cannot be found is reported with the same text as a damaged one and counted
    // under the same reason in the summary.
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  FileMessage(m_dir / "gone" / "b.pdf", kDamaged, "Chyba", 1),
                  Summary("Zašifrováno 2 z 3 souborů. 1 soubor se nepodařilo zpracovat (poškozený soubor)."));
    EXPECT_TRUE(fs::exists(m_dir / "a_enc.pdf"));
    EXPECT_TRUE(fs::exists(m_dir / "c_enc.pdf"));
    // Writing the output must not bring the deleted folder back.
    EXPECT_FALSE(fs::exists(m_dir / "gone"));
}

TEST_F(BatchCommandTest, DecryptsAndReportsAWrongPasswordPerFile)
{
    // The two locked copies differ in their password, and user and owner password are the same in
    // each. One typed password therefore opens a_locked.pdf and fails on b_locked.pdf.
    ASSERT_EQ(RunCommand("qpdf --encrypt heslo heslo 256 -- " + Quote(m_dir / "a.pdf") + " " +
                         Quote(m_dir / "a_locked.pdf")).exitCode, 0);
    ASSERT_EQ(RunCommand("qpdf --encrypt jine jine 256 -- " + Quote(m_dir / "b.pdf") + " " +
                         Quote(m_dir / "b_locked.pdf")).exitCode, 0);
    Choose({"a_locked.pdf", "b_locked.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    // The unprotected c.pdf counts as decrypted, so the result is 2 of 3: a_locked.pdf and c.pdf
    // are written and b_locked.pdf fails.
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON2); },
                  FileMessage(m_dir / "b_locked.pdf", "Nebylo zadáno správné heslo", "Chyba", 1),
                  Summary("Dešifrováno 2 z 3 souborů. 1 soubor se nepodařilo zpracovat (nesprávné heslo)."));
    EXPECT_NE(QpdfEncryption(m_dir / "a_locked_dec.pdf").find("not encrypted"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir / "b_locked_dec.pdf"));
    EXPECT_EQ(PdfText(m_dir / "c_dec.pdf"), PdfText(m_dir / "c.pdf")) << "a plain file is simply copied";
}

// Takes the output of one command as the input of the other and compares the text with the first
// file, so both directions have to agree on how the password is turned into a key.
TEST_F(BatchCommandTest, ProtectedThenUnprotectedThroughTheDialog)
{
    Choose({"a.pdf"});
    TypePasswords("Tajne-123", "Tajne-123");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, ExpectMessage(kEncryptDone, kDone));
    Choose({"a_enc.pdf"});
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON2); }, ExpectMessage(kDecryptDone, kDone));
    EXPECT_EQ(PdfText(m_dir / "a_enc_dec.pdf"), PdfText(m_dir / "a.pdf"));
}

TEST_F(BatchCommandTest, SeveralFilesShowTheProgressWindowOneDoesNot)
{
    // The existing output makes the batch stop at a question for its second file. That gives the
    // test a fixed moment at which to look at the progress window.
    WriteFile(m_dir / "b_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  InspectMessage([&](wxMessageDialogBase&) {
                      wxWindow* progress = ProgressWindow();
                      EXPECT_NE(progress, nullptr);
                      if (progress) {
                          EXPECT_EQ(TextsOf(progress), (std::vector<std::string>{"soubor 2 z 3", "b.pdf"}));
                          EXPECT_EQ(ButtonLabelsOf(progress->GetHandle()), std::vector<std::string>{"Storno"})
                              << "as GTK draws it";
                          EXPECT_FALSE(m_dialog->IsEnabled()) << "only the progress window takes input";
                      }
                      return wxID_YES;
                  }),
                  ExpectMessage(kEncryptDone, kDone));
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_TRUE(m_dialog->IsEnabled());

    // b_enc.pdf now exists from the batch above, so a single file meets the question again, and
    // the same look shows that no progress window was opened for it.
    Choose({"b.pdf"});
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, InspectMessage([&](wxMessageDialogBase&) {
                      EXPECT_EQ(ProgressWindow(), nullptr);
                      return wxID_YES;
                  }),
                  ExpectMessage(kEncryptDone, kDone));
}

// The file being processed when Storno is pressed is finished; the rest
// are not taken up, and the ending says so instead of "Hotovo".
TEST_F(BatchCommandTest, StornoStopsTheBatchAfterTheCurrentFile)
{
    // The question for b.pdf holds the batch at its second file, so Storno is pressed while that
    // file is in progress and not at a moment left to chance.
    WriteFile(m_dir / "b_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  InspectMessage([&](wxMessageDialogBase&) {
                      // Storno comes before the answer, and the Yes still counts: b.pdf is
                      // written, which makes 2 of 3 with c.pdf left over.
                      PressStorno();
                      return wxID_YES;
                  }),
                  ExpectMessage("Zpracování přerušeno: hotovo 2 z 3 souborů, zbylý soubor zůstal beze změny. Po "
                                "přerušení už nebyl zpracován 1 soubor.",
                                kStopped));
    EXPECT_EQ(QpdfPageCount(m_dir / "b_enc.pdf", "heslo"), 3);
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "a_enc.pdf", "b.pdf", "b_enc.pdf", "c.pdf"}))
        << "nothing of c.pdf, no temporary file";
}

TEST_F(BatchCommandTest, StornoHandledBetweenFilesBeforeAnyIsTakenUp)
{
    // Several files are needed here, because PressStorno looks for the progress window and a batch
    // of one file does not open it.
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    // Waits in the queue until the batch lets the toolkit handle events.
    m_dialog->CallAfter([] { PressStorno(); });
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage("Zpracování přerušeno: hotovo 0 z 3 souborů, ostatní zůstaly beze změny. Po přerušení "
                                "už nebyly zpracovány 3 soubory.",
                                kStopped));
    // No file was taken up, so the flag is still at 1 and the ending counts 0 written and 3 not
    // processed.
    EXPECT_EQ(g_lastFileFailed, 1);
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

// A long file keeps the window responsive: a click that comes while the
// first file is being written is handled before that file ends, and the
// batch stops after it.
TEST_F(BatchCommandTest, StornoDuringALongFileIsHandledWhileItIsWritten)
{
    // The single initializer sets the page count and leaves the other options at their defaults.
    // With 6000 pages the file takes long enough for a 1 ms timer to fire while it is being
    // written.
    WriteSamplePdf(m_dir / "long.pdf", SampleOptions{6000});
    Choose({"long.pdf", "b.pdf"});
    TypePasswords("heslo", "heslo");
    m_dialog->SetWorkerCount(1); // b.pdf is not taken up before long.pdf is done
    // The empty string and -1 differ from the values expected below, so the test fails if the
    // timer never fires. The timer handler uses these locals by reference, and they outlive the
    // batch because it runs inside ExpectDialogs.
    std::string counterWhenPressed;
    int flagWhenPressed = -1;
    wxTimer click;
    click.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Both values are read before Storno is pressed, so they show the state in which the click
        // arrived. The counter is the first text of the progress window and the file name the
        // second.
        counterWhenPressed = TextsOf(ProgressWindow()).at(0);
        flagWhenPressed = g_lastFileFailed; // 0 once a file is taken up
        PressStorno();
    });
    // Runs when the batch first lets events through, as it shows file 1;
    // the timer then fires at the next chance.
    m_dialog->CallAfter([&] { click.StartOnce(1); });
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage("Zpracování přerušeno: hotovo 1 z 2 souborů, zbylý soubor zůstal beze změny. Po "
                                "přerušení už nebyl zpracován 1 soubor.",
                                kStopped));
    EXPECT_EQ(counterWhenPressed, "soubor 1 z 2");
    EXPECT_EQ(flagWhenPressed, 0) << "pressed while long.pdf was being processed";
    EXPECT_EQ(QpdfPageCount(m_dir / "long_enc.pdf", "heslo"), 6000);
    EXPECT_FALSE(fs::exists(m_dir / "b_enc.pdf"));
}

// The same batches with one worker and with several: the same questions
// and messages in the same order, and the same files.
class BatchWorkersTest : public BatchCommandTest, public ::testing::WithParamInterface<unsigned>
{
protected:
    // The base SetUp has to come first: it creates the dialog that the other two calls work on.
    void SetUp() override
    {
        BatchCommandTest::SetUp();
        m_dialog->SetWorkerCount(GetParam());
        TypePasswords("heslo", "heslo");
    }

    std::string SignedQuestion() const
    {
        return "Dokument „" + (m_dir / "signed.pdf").string() +
               "“ je digitálně podepsán. V kopii už podpis nebude platný, originál si ho ponechá. "
               "Přejete si kopii přesto vytvořit?";
    }
};

// Mixes the outcomes a file can have and fixes one order of dialogs for every worker count. Of the
// 8 files, long, a, b, signed and d are written, bad and locked fail, and c is skipped: 5 + 2 + 1.
// Questions must come in the order of the choice even when a later file is ready sooner.
TEST_P(BatchWorkersTest, SameDialogsAndFilesAsOneAtATime)
{
    WriteSamplePdf(m_dir / "long.pdf", SampleOptions{2000}); // the files after it finish first
    WriteFile(m_dir / "b_enc.pdf", "older output");
    WriteFile(m_dir / "c_enc.pdf", "older output");
    WriteFile(m_dir / "bad.pdf", "garbage");
    WriteSignedPdf(m_dir / "signed.pdf");
    WriteSamplePdf(m_dir / "d.pdf");
    // Locked with a password that was not typed. For encryption that does not matter: a file that
    // is already protected is refused as such, not reported as having a wrong password.
    ASSERT_EQ(RunCommand("qpdf --encrypt x x 256 -- " + Quote(m_dir / "a.pdf") + " " + Quote(m_dir / "locked.pdf"))
                  .exitCode,
              0);
    Choose({"long.pdf", "a.pdf", "b.pdf", "bad.pdf", "signed.pdf", "c.pdf", "locked.pdf", "d.pdf"});
    // Kept in a local variable so that the pointer passed to ExpectMessage stays valid while the
    // batch runs.
    const std::string signedQuestion = SignedQuestion();
    // The numbers passed to FileMessage are the files still to come: after bad.pdf, the fourth of
    // 8, there are 4, and after locked.pdf, the seventh, there is 1.
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("b_enc.pdf", wxID_YES),
                  FileMessage(m_dir / "bad.pdf", kDamaged, "Chyba", 4),
                  ExpectMessage(signedQuestion.c_str(), "Dokument je podepsán", wxID_YES),
                  Question("c_enc.pdf", wxID_NO),
                  FileMessage(m_dir / "locked.pdf", "Soubor je již heslem chráněn", MessageCaption(), 1),
                  Summary("Zašifrováno 5 z 8 souborů. 1 soubor se nepodařilo zpracovat (poškozený soubor). 1 soubor "
                          "se nepodařilo zpracovat (soubor už je chráněn heslem). 1 soubor byl přeskočen (existující "
                          "cílový soubor nebyl přepsán)."));
    // d.pdf, the last file, was written, so the flag is 0 despite the failures before it.
    EXPECT_EQ(g_lastFileFailed, 0);
    EXPECT_EQ(m_dir.Entries(),
              (std::vector<std::string>{"a.pdf", "a_enc.pdf", "b.pdf", "b_enc.pdf", "bad.pdf", "c.pdf", "c_enc.pdf",
                                        "d.pdf", "d_enc.pdf", "locked.pdf", "long.pdf", "long_enc.pdf", "signed.pdf",
                                        "signed_enc.pdf"}));
    EXPECT_EQ(ReadFile(m_dir / "c_enc.pdf"), "older output");
    EXPECT_EQ(QpdfPageCount(m_dir / "long_enc.pdf", "heslo"), 2000);
    // b_enc.pdf held other bytes at the start, so it matches here only because the Yes replaced
    // it. The signed file loses its valid signature in the copy but has to keep its text.
    for (const char* name : {"a", "b", "d", "signed"})
        EXPECT_EQ(PdfText(m_dir / (std::string(name) + "_enc.pdf"), "heslo"),
                  PdfText(m_dir / (std::string(name) + ".pdf")))
            << name;
}

// Files after the one cancelled may already be open on other workers:
// none of them is written or reported.
TEST_P(BatchWorkersTest, CancelEndsTheBatchWhereItWasGiven)
{
    // Keeps one worker busy at the front, so with 2 or 4 workers the later files can be under way
    // when the question for signed.pdf is answered.
    WriteSamplePdf(m_dir / "long.pdf", SampleOptions{1000});
    WriteSignedPdf(m_dir / "signed.pdf");
    WriteSamplePdf(m_dir / "d.pdf");
    Choose({"long.pdf", "signed.pdf", "a.pdf", "b.pdf", "d.pdf"});
    const std::string signedQuestion = SignedQuestion();
    // long.pdf is written, signed.pdf is counted as skipped, and a, b and d are not processed: 1 +
    // 1 + 3 = 5. That sum must not depend on how far other workers had got.
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage(signedQuestion.c_str(), "Dokument je podepsán", wxID_CANCEL),
                  Summary("Zpracování přerušeno: hotovo 1 z 5 souborů, ostatní zůstaly beze změny. 1 soubor byl "
                          "přeskočen (podepsaný dokument). Po přerušení už nebyly zpracovány 3 soubory.",
                          kStopped));
    EXPECT_EQ(g_lastFileFailed, 1);
    EXPECT_EQ(m_dir.Entries(),
              (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "d.pdf", "long.pdf", "long_enc.pdf", "signed.pdf"}));

    // A second batch in the same dialog, cancelled at the other kind of question. Its counts start
    // afresh: a.pdf written, b.pdf skipped, c.pdf and d.pdf not processed. The folder still holds
    // long_enc.pdf from the first batch.
    WriteFile(m_dir / "b_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf", "d.pdf"});
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, Question("b_enc.pdf", wxID_CANCEL),
                  Summary("Zpracování přerušeno: hotovo 1 z 4 souborů, ostatní zůstaly beze změny. 1 soubor byl "
                          "přeskočen (existující cílový soubor nebyl přepsán). Po přerušení už nebyly zpracovány 2 "
                          "soubory.",
                          kStopped));
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "a_enc.pdf", "b.pdf", "b_enc.pdf", "c.pdf", "d.pdf",
                                                         "long.pdf", "long_enc.pdf", "signed.pdf"}));
}

// Storno while the first files are being written: the files already on a
// worker are finished and counted, the others are not taken up.
TEST_P(BatchWorkersTest, StornoLetsTheRunningFilesFinish)
{
    for (const char* name : {"long1.pdf", "long2.pdf", "long3.pdf"})
        WriteSamplePdf(m_dir / name, SampleOptions{3000});
    Choose({"long1.pdf", "long2.pdf", "long3.pdf", "a.pdf"});
    wxTimer click;
    click.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { PressStorno(); });
    m_dialog->CallAfter([&] { click.StartOnce(1); });
    // The number of files on a worker when Storno arrives, at most the 4 chosen. One worker gives
    // 1 and two give 2. With four, every file has been taken up, nothing is left to stop, and the
    // batch ends with "Hotovo" in spite of Storno.
    const size_t running = std::min<size_t>(GetParam(), 4);
    // The expected ending is built with the program's own text function, so this test checks the
    // counts. The wording is checked against literal texts in the other tests.
    BatchTally stopped;
    stopped.total = 4;
    for (size_t i = 0; i < running; ++i)
        stopped.AddWritten();
    const std::string ending =
        running < 4 ? BatchSummaryText(stopped, true).utf8_string() : std::string(kEncryptDone);
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage(ending.c_str(), running < 4 ? kStopped : kDone));
    std::vector<std::string> expected = {"a.pdf", "b.pdf", "c.pdf", "long1.pdf", "long2.pdf", "long3.pdf"};
    // Listed in the order of the choice, because files are taken up in that order: the first
    // `running` entries are the outputs to expect. With 2 workers these are long1_enc.pdf and
    // long2_enc.pdf.
    const std::vector<std::string> outputs = {"long1_enc.pdf", "long2_enc.pdf", "long3_enc.pdf", "a_enc.pdf"};
    expected.insert(expected.end(), outputs.begin(), outputs.begin() + static_cast<long>(running));
    // Entries() returns sorted names, so the combined list has to be sorted before the comparison.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(m_dir.Entries(), expected) << "nothing half-written";
    // Stops at 3 even with four workers, because the fourth output comes from a.pdf, which does
    // not have 3000 pages.
    for (size_t i = 0; i < running && i < 3; ++i)
        EXPECT_EQ(QpdfPageCount(m_dir / outputs[i], "heslo"), 3000) << outputs[i];
}

// 1 is the reference without parallel work, and 4 equals the number of files in
// StornoLetsTheRunningFilesFinish, which covers the case where none is left waiting. The lambda
// puts the worker count into the test name.
INSTANTIATE_TEST_SUITE_P(Workers, BatchWorkersTest, ::testing::Values(1u, 2u, 4u),
                         [](const auto& info) { return std::to_string(info.param); });

// Keyboard focus after a batch of several files: the progress window
// disables the main window while it runs, and the focus must come back.
class BatchFocusTest : public BatchCommandTest
{
protected:
    // The flag must be set before the base SetUp, which reads it to decide whether to show the
    // dialog. Otherwise the window would already be open without being modal when RunModalScript
    // shows it.
    void SetUp() override
    {
        m_shownModally = true;
        BatchCommandTest::SetUp();
        TypePasswords("heslo", "heslo");
    }

    wxWindow* EncryptButton() const { return m_dialog->FindWindow(testDialog::ID_BUTTON1); }

    // The focus on "Zašifrovat" in the active main window: Enter there
    // starts a batch.
    bool ReadyForEnter() const { return m_dialog->IsActive() && wxWindow::FindFocus() == EncryptButton(); }

    // The window as it opens: the focus in Heslo; three presses of Tab
    // (heslo znovu, the check box) bring it to Zašifrovat.
    std::vector<ScriptStep> StartWith(std::function<void()> start)
    {
        // A step consists of a description of what is awaited, the condition, and the action to
        // run once it holds. Waiting for the focus before sending keys matters, because a key goes
        // to whichever control has the focus at that moment.
        return {Activate(*m_dialog),
                {"the focus in Heslo", [this] { return wxWindow::FindFocus() == m_dialog->FindWindow(testDialog::ID_TEXTCTRL2); },
                 [] {
                     for (int i = 0; i < 3; ++i)
                         PressKey(WXK_TAB);
                 }},
                {"the focus on Zašifrovat", [this] { return ReadyForEnter(); }, std::move(start)}};
    }

    // Joins two scripts, with `more` after `steps`. Both are taken by value so that callers can
    // pass temporaries and the steps can be moved along.
    std::vector<ScriptStep> Then(std::vector<ScriptStep> steps, std::vector<ScriptStep> more)
    {
        for (ScriptStep& step : more)
            steps.push_back(std::move(step));
        return steps;
    }

    // The steps after a batch that ended with "Hotovo": the focus is back on
    // "Zašifrovat", and Enter there starts the next batch (its choice is
    // cancelled).
    std::vector<ScriptStep> EnterStartsTheNextBatch()
    {
        // m_doneShown has to be part of the condition. Before the batch starts the focus is
        // already on the button and no progress window exists, so the other two parts alone could
        // hold too early.
        return {{"the batch to end with the focus on Zašifrovat",
                 [this] { return m_doneShown && !ProgressWindow() && ReadyForEnter(); },
                 [this] {
                     // The chooser now returns false, so the next Enter is seen as one more
                     // chooser call without a second batch and its messages. The count is stored
                     // before the key is pressed, so the last step can wait for exactly one call
                     // more.
                     m_confirmChoice = false;
                     m_chooserCallsBefore = m_chooserCalls;
                     PressKey(WXK_RETURN);
                 }},
                {"Enter to start the next batch", [this] { return m_chooserCalls == m_chooserCallsBefore + 1; }, {}}};
    }

    // The closing message, which also sets m_doneShown when it appears. The script's wait for the
    // end of the batch depends on that, so a focus test has to expect this message and not a plain
    // kEncryptDone.
    ExpectMessage Done()
    {
        return ExpectMessage(kEncryptDone, kDone, wxID_OK, [this](wxMessageDialogBase&) { m_doneShown = true; });
    }

    bool m_doneShown = false;
    int m_chooserCallsBefore = 0;
};

TEST_F(BatchFocusTest, EnterWorksAgainAfterABatchOfSeveralFiles)
{
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    ExpectDialogs([&] { RunModalScript(*m_dialog, Then(StartWith([] { PressKey(WXK_RETURN); }), EnterStartsTheNextBatch())); },
                  Done());
    // One call for the batch itself and one for the Enter after it, which was cancelled.
    EXPECT_EQ(m_chooserCalls, 2);
    EXPECT_TRUE(fs::exists(m_dir / "c_enc.pdf"));
}

TEST_F(BatchFocusTest, EnterWorksAgainAfterADrop)
{
    // Two files, because the loss of focus is about the progress window, which a single file does
    // not open. Drop bypasses the chooser and runs the batch from the pending events, so the
    // chooser count is still 0 when the next Enter is sent.
    const auto drop = [this] { Drop(testDialog::ID_BUTTON1, {m_dir / "a.pdf", m_dir / "b.pdf"}); };
    ExpectDialogs([&] { RunModalScript(*m_dialog, Then(StartWith(drop), EnterStartsTheNextBatch())); }, Done());
    EXPECT_TRUE(fs::exists(m_dir / "b_enc.pdf"));
}

// A message about one file of a batch, shown for real: the progress window
// stays in sight beside it, naming the file, and the main window does not
// cover it. Once the message is closed the progress window has the
// keyboard again: Escape there stops the batch.
TEST_F(BatchFocusTest, MessageAboutAFileLeavesTheProgressWindowInSight)
{
    // The damaged file brings up a message at the second of 4 files, and the long one after it
    // leaves time to press Escape while the batch is still running.
    WriteFile(m_dir / "bad.pdf", "garbage");
    WriteSamplePdf(m_dir / "long.pdf", SampleOptions{6000});
    Choose({"a.pdf", "bad.pdf", "long.pdf", "c.pdf"});
    m_dialog->SetWorkerCount(1); // c.pdf waits until long.pdf is done
    std::vector<std::string> progressTexts;
    wxRect progressFrame;
    wxRect mainFrame;
    // Reads the native boxes on the screen and answers each with OK, which here means going on.
    // The callback records the windows while a box is open, since positions taken after the batch
    // would say nothing about overlap.
    NativeDialogReader reader(GTK_RESPONSE_OK, [&](const ShownBox&) {
        // Records the first box only: once progressTexts is filled, later boxes leave the three
        // values alone. For the closing summary the progress window may be gone, hence the null
        // check.
        if (wxWindow* progress = ProgressWindow(); progress && progressTexts.empty()) {
            progressTexts = TextsOf(progress);
            progressFrame = FrameOf(*progress);
            mainFrame = FrameOf(*m_dialog);
        }
    });
    const auto showsLongPdf = [] {
        wxWindow* progress = ProgressWindow();
        return progress && TextsOf(progress) == std::vector<std::string>{"soubor 3 z 4", "long.pdf"};
    };
    // Escape may be sent only when the message has been closed and long.pdf has been taken up.
    // Sent earlier, it could reach the message box or stop the batch before long.pdf, and the
    // counts below would differ.
    RunModalScript(*m_dialog, Then(StartWith([] { PressKey(WXK_RETURN); }), {
                               {"the message about bad.pdf to be closed while long.pdf is processed",
                                // the flag is 0 once long.pdf is taken up
                                [&] { return reader.shown.size() == 1 && showsLongPdf() && g_lastFileFailed == 0; },
                                [] {
                                    PointAt(*ProgressWindow());
                                    PressKey(WXK_ESCAPE);
                                }},
                               {"the batch to end", [&] { return reader.shown.size() == 2 && !ProgressWindow(); }, {}}}));
    // An ASSERT, because the checks below index both entries.
    ASSERT_EQ(reader.shown.size(), 2u);
    // After bad.pdf, the second of 4, two files remain: long.pdf and c.pdf.
    EXPECT_EQ(reader.shown[0].text, AboutFile(m_dir / "bad.pdf", kDamaged, 2));
    EXPECT_EQ(reader.shown[0].buttonLabels, (std::vector<std::string>{"Pokračovat", "Zastavit dávku"}));
    EXPECT_EQ(progressTexts, (std::vector<std::string>{"soubor 2 z 4", "bad.pdf"}));
    EXPECT_FALSE(progressFrame.Intersects(reader.shown[0].frame));
    EXPECT_FALSE(progressFrame.Intersects(mainFrame));
    EXPECT_TRUE(wxDisplay(0u).GetClientArea().Contains(progressFrame));
    // a.pdf and long.pdf are written, the latter because Escape lets the current file finish. With
    // bad.pdf failed and c.pdf not processed, that is 2 + 1 + 1 = 4.
    EXPECT_EQ(reader.shown[1].text, "Zpracování přerušeno: hotovo 2 z 4 souborů, ostatní zůstaly beze změny. 1 soubor "
                                    "se nepodařilo zpracovat (poškozený soubor). Po přerušení už nebyl zpracován 1 "
                                    "soubor.");
    EXPECT_EQ(m_dir.Entries(),
              (std::vector<std::string>{"a.pdf", "a_enc.pdf", "b.pdf", "bad.pdf", "c.pdf", "long.pdf", "long_enc.pdf"}));
}

// One answer to the question about a signed document, with the complete folder content and the
// closing message it has to lead to. The names must be in sorted order, as Entries() returns them.
struct SignedAnswer
{
    int answer;
    std::vector<std::string> entries;
    const char* ending;
    const char* caption;
};

// Adds the parameter to the fixture and changes nothing in its setup.
class SignedDocumentQuestionTest : public BatchCommandTest, public ::testing::WithParamInterface<SignedAnswer>
{
};

TEST_P(SignedDocumentQuestionTest, AnswerDecidesAboutTheSignedFileAndTheBatch)
{
    WriteSignedPdf(m_dir / "signed.pdf");
    Choose({"a.pdf", "signed.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    // The same wording as BatchWorkersTest::SignedQuestion, which belongs to another fixture. A
    // change of the text has to be made in both places.
    const std::string question = "Dokument „" + (m_dir / "signed.pdf").string() +
                                 "“ je digitálně podepsán. V kopii už podpis nebude platný, originál si ho ponechá. "
                                 "Přejete si kopii přesto vytvořit?";
    // The mask picks out the button, default and icon bits and ignores other style bits. With
    // wxNO_DEFAULT, pressing Enter without reading does not create a copy with an invalid
    // signature.
    const auto inspect = [](wxMessageDialogBase& box) {
        EXPECT_EQ(box.GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION),
                  wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION);
    };
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage(question.c_str(), "Dokument je podepsán", GetParam().answer, inspect),
                  ExpectMessage(GetParam().ending, GetParam().caption));
    EXPECT_EQ(m_dir.Entries(), GetParam().entries);
    // Runs for every answer, because the input must stay untouched even when a copy is made from
    // it.
    EXPECT_EQ(RunCommand("pdfsig " + Quote(m_dir / "signed.pdf")).output.find("Signature is Valid") !=
                  std::string::npos,
              true)
        << "the original keeps its signature";
}

// Yes writes 3 of 3 and ends with "Hotovo". No skips the signed file and goes on, 2 of 3. Cancel
// also counts it as skipped but leaves c.pdf out: 1 written, 1 skipped, 1 not processed.
INSTANTIATE_TEST_SUITE_P(
    Answers, SignedDocumentQuestionTest,
    ::testing::Values(
        SignedAnswer{wxID_YES, {"a.pdf", "a_enc.pdf", "b.pdf", "c.pdf", "c_enc.pdf", "signed.pdf", "signed_enc.pdf"},
                     kEncryptDone, kDone},
        SignedAnswer{wxID_NO, {"a.pdf", "a_enc.pdf", "b.pdf", "c.pdf", "c_enc.pdf", "signed.pdf"},
                     "Zašifrováno 2 z 3 souborů. 1 soubor byl přeskočen (podepsaný dokument).", kSummary},
        SignedAnswer{wxID_CANCEL, {"a.pdf", "a_enc.pdf", "b.pdf", "c.pdf", "signed.pdf"},
                     "Zpracování přerušeno: hotovo 1 z 3 souborů, ostatní zůstaly beze změny. 1 soubor byl přeskočen "
                     "(podepsaný dokument). Po přerušení už nebyl zpracován 1 soubor.",
                     kStopped}),
    [](const auto& info) {
        // Test names may contain only letters, digits and underscores and must differ within the
        // suite, so the answer code is turned into a word.
        return std::string(info.param.answer == wxID_YES ? "Yes" : info.param.answer == wxID_NO ? "No" : "Cancel");
    });

TEST_F(BatchCommandTest, FilesDroppedOnZasifrovatAreProtected)
{
    // A dropped folder stands for the PDFs directly in it. x.pdf, Y.PDF and a.pdf are processed,
    // while inner/z.pdf is passed over without being counted as skipped.
    fs::create_directories(m_dir / "folder" / "inner");
    WriteSamplePdf(m_dir / "folder" / "x.pdf");
    // The extension is matched without regard to case. The output keeps the case of the stem and
    // gets a lower-case extension: Y_enc.pdf.
    WriteSamplePdf(m_dir / "folder" / "Y.PDF");
    WriteSamplePdf(m_dir / "folder" / "inner" / "z.pdf");
    WriteFile(m_dir / "folder" / "notes.txt", "text");
    WriteFile(m_dir / "readme.txt", "text");
    TypePasswords("heslo", "heslo");
    // The 2 skipped files are notes.txt from inside the folder and readme.txt dropped directly.
    // This message comes before the batch, which then runs to a normal end with the PDFs.
    ExpectDialogs([&] { Drop(testDialog::ID_BUTTON1, {m_dir / "folder", m_dir / "a.pdf", m_dir / "readme.txt"}); },
                  ExpectMessage("2 soubory nebyly zpracovány, protože nejde o PDF.", "Přeskočené soubory"),
                  ExpectMessage(kEncryptDone, kDone));
    EXPECT_EQ(QpdfPageCount(m_dir / "folder" / "x_enc.pdf", "heslo"), 3);
    EXPECT_EQ(QpdfPageCount(m_dir / "folder" / "Y_enc.pdf", "heslo"), 3);
    EXPECT_EQ(QpdfPageCount(m_dir / "a_enc.pdf", "heslo"), 3);
    EXPECT_FALSE(fs::exists(m_dir / "folder" / "inner" / "z_enc.pdf")) << "only files directly inside";
    EXPECT_EQ(m_chooserCalls, 0) << "no file dialog";
}

TEST_F(BatchCommandTest, FilesDroppedOnDesifrovatAreUnprotectedWithTheSameChecks)
{
    ASSERT_EQ(RunCommand("qpdf --encrypt heslo heslo 256 -- " + Quote(m_dir / "a.pdf") + " " +
                         Quote(m_dir / "a_locked.pdf")).exitCode, 0);
    // A drop skips the choice of files but not the password check. The refusal must leave the
    // window usable, as the second drop with matching passwords shows.
    TypePasswords("heslo", "jine");
    ExpectDialogs([&] { Drop(testDialog::ID_BUTTON2, {m_dir / "a_locked.pdf"}); },
                  ExpectMessage("Hesla se neshodují", MessageCaption()));
    EXPECT_FALSE(fs::exists(m_dir / "a_locked_dec.pdf"));

    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Drop(testDialog::ID_BUTTON2, {m_dir / "a_locked.pdf"}); }, ExpectMessage(kDecryptDone, kDone));
    EXPECT_NE(QpdfEncryption(m_dir / "a_locked_dec.pdf").find("not encrypted"), std::string::npos);

    // The output from the drop above now exists. After a No for a single file nothing follows,
    // neither a summary nor "Hotovo", so the question is the one dialog listed.
    ExpectDialogs([&] { Drop(testDialog::ID_BUTTON2, {m_dir / "a_locked.pdf"}); }, Question("a_locked_dec.pdf", wxID_NO));
}

TEST_F(BatchCommandTest, OnlyTheTwoCommandButtonsTakeDrops)
{
    EXPECT_EQ(m_dialog->GetDropTarget(), nullptr);
    for (wxWindow* child : m_dialog->GetChildren()) {
        // Compared with the presence of a drop target for each child, so both a button without one
        // and another control with one make the test fail.
        const bool command = child->GetId() == testDialog::ID_BUTTON1 || child->GetId() == testDialog::ID_BUTTON2;
        EXPECT_EQ(child->GetDropTarget() != nullptr, command) << child->GetName();
    }
    TypePasswords("heslo", "heslo");
    WriteFile(m_dir / "one.txt", "text");
    // With no PDF among the dropped files the message about skipped files is the last one: no
    // batch starts, and no completion is announced. The passwords are valid, so they are not what
    // prevents it.
    ExpectDialogs([&] { Drop(testDialog::ID_BUTTON1, {m_dir / "one.txt"}); },
                  ExpectMessage("1 soubor nebyl zpracován, protože nejde o PDF.", "Přeskočené soubory"));
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "one.txt"}));
}

// The progress window goes beside the main window, on the screen, never
// over it while there is room anywhere.
TEST(WindowPlacementTest, BesideTheOwnerWhereThereIsRoom)
{
    const wxRect screen(0, 0, 1280, 1024);
    const wxSize progress(380, 130);
    // The expected points leave a gap of 8 pixels. Below: x = 300 + (680 - 380) / 2 = 450 and y =
    // 400 + 200 + 8 = 608. Above: 850 - 130 - 8 = 712. Right: 800 + 8 = 808, with y = (1024 - 130)
    // / 2 = 447. Left: 400 - 380 - 8 = 12. For the owner partly off the screen the centred x would
    // be -90 and is raised to 0.
    const std::vector<std::pair<wxRect, wxPoint>> cases = {
        {{300, 400, 680, 200}, {450, 608}},   // below, centred under it
        {{300, 850, 680, 150}, {450, 712}},   // no room below: above
        {{0, 0, 800, 1024}, {808, 447}},      // as tall as the screen: to the right
        {{400, 0, 880, 1024}, {12, 447}},     // and no room on the right: to the left
        {{-100, 400, 400, 200}, {0, 608}},    // partly off the screen: kept on it
        {{0, 0, 1280, 1024}, {450, 447}}};    // no room anywhere: centred on it
    for (const auto& [owner, expected] : cases) {
        const wxPoint placed = PlaceBeside(owner, progress, screen);
        EXPECT_EQ(placed, expected) << owner.x << "," << owner.y << " " << owner.width << "x" << owner.height;
        const wxRect window(placed, progress);
        // An owner that fills the screen is left out, because overlapping it cannot be avoided. In
        // the other cases the window must be clear of the owner and entirely on the screen.
        if (owner != screen) {
            EXPECT_FALSE(window.Intersects(owner));
            EXPECT_TRUE(screen.Contains(window));
        }
    }
}

TEST(StoppedBatchTextTest, CountsWithCzechForms)
{
    // Two forms change independently. The ending depends on how many files are left: 22 - 21 = 1
    // takes the singular, like 2 - 1, while 40 - 5 = 35 takes the plural. The noun after the total
    // is "souboru" for 1 and "souborů" for the larger totals here.
    const std::vector<std::tuple<size_t, size_t, const char*>> cases = {
        {5, 40, "Zpracování přerušeno: hotovo 5 z 40 souborů, ostatní zůstaly beze změny."},
        {0, 2, "Zpracování přerušeno: hotovo 0 z 2 souborů, ostatní zůstaly beze změny."},
        {1, 2, "Zpracování přerušeno: hotovo 1 z 2 souborů, zbylý soubor zůstal beze změny."},
        {3, 4, "Zpracování přerušeno: hotovo 3 z 4 souborů, zbylý soubor zůstal beze změny."},
        {0, 1, "Zpracování přerušeno: hotovo 0 z 1 souboru, zbylý soubor zůstal beze změny."},
        {21, 22, "Zpracování přerušeno: hotovo 21 z 22 souborů, zbylý soubor zůstal beze změny."}};
    for (const auto& [written, total, text] : cases)
        EXPECT_EQ(StoppedBatchText(written, total).utf8_string(), text) << written << " of " << total;
}

TEST(SkippedFilesTextTest, CountsWithCzechPluralForms)
{
    // Czech has three forms: one for 1, one for 2 to 4 and one from 5 up. 22 takes the third form,
    // so the choice has to go by the whole number and not by its last digit.
    const std::vector<std::pair<size_t, const char*>> cases = {
        {1, "1 soubor nebyl zpracován, protože nejde o PDF."},
        {2, "2 soubory nebyly zpracovány, protože nejde o PDF."},
        {4, "4 soubory nebyly zpracovány, protože nejde o PDF."},
        {5, "5 souborů nebylo zpracováno, protože nejde o PDF."},
        {22, "22 souborů nebylo zpracováno, protože nejde o PDF."}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(SkippedFilesText(count).utf8_string(), text) << count;
}

} // namespace
