// How a batch of many files is lived through: the messages about single
// files and the choice to stop there, the same failure in a row asked
// about once, Storno while a message is open, the overwrite question for
// all further files, and the summary that ends a batch in which not every
// file was written.
#include "BatchCommandFixture.h"
#include "ModalScript.h"
#include "NativeDialogs.h"

#include "BatchTally.h"
#include "LastFileFailed.h"

#include <wx/checkbox.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/richmsgdlg.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <tuple>

using namespace ui_testing;
using namespace testing_support;

namespace {

const char* const kWrongPassword = "Nebylo zadáno správné heslo";

// A locked copy of the sample for each name, opened by "heslo" only.
void WriteLockedFiles(const fs::path& dir, const std::vector<std::string>& names)
{
    WriteSamplePdf(dir / "plain.pdf");
    for (const std::string& name : names)
        ASSERT_EQ(RunCommand("qpdf --encrypt heslo heslo 256 -- " + Quote(dir / "plain.pdf") + " " + Quote(dir / name))
                      .exitCode,
                  0);
    fs::remove(dir / "plain.pdf");
}

std::vector<std::string> Numbered(size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 1; i <= count; ++i)
        names.push_back((i < 10 ? "f0" : "f") + std::to_string(i) + ".pdf");
    return names;
}

// The answers to the first message and to the question after the second
// failure in a row (0: that box is not reached), and the ending.
struct WrongPasswordCase
{
    const char* name;
    int firstAnswer;
    int secondAnswer;
    bool stopped;
};

class WrongPasswordRowTest : public BatchCommandTest, public ::testing::WithParamInterface<WrongPasswordCase>
{
};

// Thirty files and a mistyped password: one message, one question, and the
// summary; never thirty boxes.
TEST_P(WrongPasswordRowTest, TheSameFailureInARowIsAskedAboutOnce)
{
    const std::vector<std::string> names = Numbered(30);
    WriteLockedFiles(m_dir.Path(), names);
    m_chosen.clear();
    for (const std::string& name : names)
        m_chosen.Add(wxString::FromUTF8((m_dir / name).string()));
    TypePasswords("spatne", "spatne");
    m_dialog->SetWorkerCount(4);
    const WrongPasswordCase& run = GetParam();
    const std::string again = AboutFile(m_dir / "f02.pdf", kWrongPassword) + "\n\n" +
                              SameFailureAgainText(2).utf8_string() + "\n\n" + RemainingFilesText(28).utf8_string();
    std::string ending;
    const InspectMessage summary([&](wxMessageDialogBase& box) {
        ending = box.GetMessage().utf8_string();
        EXPECT_EQ(box.GetCaption().utf8_string(), run.stopped ? kStopped : kSummary);
        return wxID_OK;
    });
    if (run.secondAnswer == 0)
        ExpectDialogs([&] { Click(testDialog::ID_BUTTON2); },
                      FileMessage(m_dir / "f01.pdf", kWrongPassword, "Chyba", 29, run.firstAnswer), summary);
    else
        ExpectDialogs([&] { Click(testDialog::ID_BUTTON2); },
                      FileMessage(m_dir / "f01.pdf", kWrongPassword, "Chyba", 29, run.firstAnswer),
                      ExpectMessage(again.c_str(), "Chyba", run.secondAnswer), summary);
    if (run.stopped) {
        // The files in hand when the batch was stopped are finished and
        // counted among the failed ones; the rest were not taken up.
        const std::string head = "Zpracování přerušeno: hotovo 0 z 30 souborů, ostatní zůstaly beze změny. ";
        EXPECT_EQ(ending.rfind(head, 0), 0u) << ending;
        EXPECT_NE(ending.find("se nepodařilo zpracovat (nesprávné heslo). Po přerušení už nebyl"), std::string::npos)
            << ending;
    } else {
        EXPECT_EQ(ending, "Dešifrováno 0 z 30 souborů. 30 souborů se nepodařilo zpracovat (nesprávné heslo).");
    }
    EXPECT_EQ(m_dir.Entries().size(), 33u) << "no copy for a wrong password (the fixture's three files beside)";
}

INSTANTIATE_TEST_SUITE_P(Answers, WrongPasswordRowTest,
                         ::testing::Values(WrongPasswordCase{"StopAtTheFirst", wxID_CANCEL, 0, true},
                                           WrongPasswordCase{"GoOnThenStop", wxID_OK, wxID_CANCEL, true},
                                           WrongPasswordCase{"GoOnWithAll", wxID_OK, wxID_OK, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The batch of the walk-through: two hundred files, most of them locked
// with another password, one damaged, two with copies there already. A
// handful of answers runs it to a summary that says what became of each.
TEST_F(BatchCommandTest, TwoHundredFilesEndWithAHandfulOfAnswers)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 200; ++i) {
        const std::string number = std::to_string(i);
        names.push_back("f" + std::string(3 - number.size(), '0') + number + ".pdf");
    }
    WriteLockedFiles(m_dir.Path(), std::vector<std::string>(names.begin(), names.begin() + 159));
    WriteFile(m_dir / "f100.pdf", "garbage");
    for (size_t i = 159; i < names.size(); ++i)
        WriteSamplePdf(m_dir / names[i]);
    WriteFile(m_dir / "f170_dec.pdf", "older output");
    WriteFile(m_dir / "f180_dec.pdf", "older output");
    m_chosen.clear();
    for (const std::string& name : names)
        m_chosen.Add(wxString::FromUTF8((m_dir / name).string()));
    TypePasswords("spatne", "spatne");
    m_dialog->SetWorkerCount(4);
    const std::string again = AboutFile(m_dir / "f002.pdf", kWrongPassword) + "\n\n" +
                              SameFailureAgainText(2).utf8_string() + "\n\n" + RemainingFilesText(198).utf8_string();
    const std::string overwrite = Overwrite("f170_dec.pdf");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON2); },
                  FileMessage(m_dir / "f001.pdf", kWrongPassword, "Chyba", 199),
                  ExpectMessage(again.c_str(), "Chyba"), // go on, the rest without a box each
                  FileMessage(m_dir / "f100.pdf", kDamaged, "Chyba", 100),
                  ExpectMessage(overwrite.c_str(), "Cílový soubor existuje", wxID_NO,
                                [](wxMessageDialogBase& box) {
                                    auto* rich = dynamic_cast<wxRichMessageDialog*>(&box);
                                    ASSERT_NE(rich, nullptr);
                                    rich->ShowCheckBox(rich->GetCheckBoxText(), true); // for all further files
                                }),
                  Summary("Dešifrováno 39 z 200 souborů. 158 souborů se nepodařilo zpracovat (nesprávné heslo). "
                          "1 soubor se nepodařilo zpracovat (poškozený soubor). 2 soubory byly přeskočeny "
                          "(existující cílové soubory nebyly přepsány)."));
    EXPECT_EQ(ReadFile(m_dir / "f180_dec.pdf"), "older output");
    EXPECT_EQ(PdfText(m_dir / "f200_dec.pdf"), PdfText(m_dir / "f200.pdf"));
    EXPECT_FALSE(fs::exists(m_dir / "f001_dec.pdf"));
}

// A row is broken by a file that is written: the next failure has its own
// message again.
TEST_F(BatchCommandTest, AWrittenFileEndsARowOfFailures)
{
    WriteLockedFiles(m_dir.Path(), {"x1.pdf", "x2.pdf"});
    WriteFile(m_dir / "bad.pdf", "garbage");
    Choose({"x1.pdf", "a.pdf", "x2.pdf", "bad.pdf", "c.pdf"});
    TypePasswords("spatne", "spatne");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON2); },
                  FileMessage(m_dir / "x1.pdf", kWrongPassword, "Chyba", 4),
                  FileMessage(m_dir / "x2.pdf", kWrongPassword, "Chyba", 2),
                  FileMessage(m_dir / "bad.pdf", kDamaged, "Chyba", 1),
                  Summary("Dešifrováno 2 z 5 souborů. 2 soubory se nepodařilo zpracovat (nesprávné heslo). 1 soubor "
                          "se nepodařilo zpracovat (poškozený soubor)."));
    EXPECT_TRUE(fs::exists(m_dir / "a_dec.pdf"));
    EXPECT_TRUE(fs::exists(m_dir / "c_dec.pdf"));
}

// The last file failing still gets its message, and then the summary:
// "Hotovo" never stands over a file that was not written.
TEST_F(BatchCommandTest, TheLastFileFailingEndsWithTheSummary)
{
    WriteFile(m_dir / "bad.pdf", "garbage");
    Choose({"a.pdf", "b.pdf", "bad.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, FileMessage(m_dir / "bad.pdf", kDamaged, "Chyba", 0),
                  Summary("Zašifrováno 2 z 3 souborů. 1 soubor se nepodařilo zpracovat (poškozený soubor)."));
    EXPECT_EQ(g_lastFileFailed, 1);
}

// One file says all in its own message: no summary after it, but the
// message names the file.
TEST_F(BatchCommandTest, OneFailedFileIsNamedInItsMessage)
{
    WriteFile(m_dir / "bad.pdf", "garbage");
    Choose({"bad.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, FileMessage(m_dir / "bad.pdf", kDamaged, "Chyba", 0));
}

// A folder the copy cannot be written into: the message gives the
// system's reason, as the command line does.
TEST_F(BatchCommandTest, AReadOnlyFolderIsNamedAsTheReason)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into a read-only folder";
    fs::create_directory(m_dir / "locked");
    WriteSamplePdf(m_dir / "locked" / "x.pdf");
    fs::permissions(m_dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    Choose({"a.pdf", "locked/x.pdf"});
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  FileMessage(m_dir / "locked" / "x.pdf",
                              "Soubor se nepodařilo uložit (do složky nelze zapisovat, je jen pro čtení nebo chybí "
                              "oprávnění)",
                              "Chyba", 0),
                  Summary("Zašifrováno 1 z 2 souborů. 1 soubor se nepodařilo zpracovat (do složky nelze zapisovat, "
                          "je jen pro čtení nebo chybí oprávnění)."));
    fs::permissions(m_dir / "locked", fs::perms::owner_all);
}

// A name the file system refuses for the copy (255 bytes at most): the
// reason is given, not only that the file was not saved.
TEST_F(BatchCommandTest, AnOverlongOutputNameIsNamedAsTheReason)
{
    const std::string name = std::string(248, 'x') + ".pdf";
    WriteSamplePdf(m_dir / name);
    m_chosen.clear();
    for (const std::string& chosen : {std::string("a.pdf"), name})
        m_chosen.Add(wxString::FromUTF8((m_dir / chosen).string()));
    TypePasswords("heslo", "heslo");
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  FileMessage(m_dir / name, "Soubor se nepodařilo uložit (souborový systém nepřijal název souboru)",
                              "Chyba", 0),
                  Summary("Zašifrováno 1 z 2 souborů. 1 soubor se nepodařilo zpracovat (souborový systém nepřijal "
                          "název souboru)."));
}

// Storno pressed while a message about a file is open applies once it is
// answered, even with "go on": no file after it is taken up.
TEST_F(BatchCommandTest, StornoWhileAMessageIsOpenStopsTheBatch)
{
    WriteFile(m_dir / "bad.pdf", "garbage");
    WriteSamplePdf(m_dir / "long.pdf", SampleOptions{1000});
    Choose({"a.pdf", "bad.pdf", "long.pdf", "c.pdf"});
    TypePasswords("heslo", "heslo");
    m_dialog->SetWorkerCount(1); // c.pdf is not in hand before long.pdf is done
    std::string progressText;
    const std::string message = AboutFile(m_dir / "bad.pdf", kDamaged, 2);
    std::string ending;
    ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); },
                  ExpectMessage(message.c_str(), "Chyba", wxID_OK,
                                [&](wxMessageDialogBase&) {
                                    PressStorno();
                                    progressText = TextsOf(ProgressWindow()).at(0);
                                }),
                  InspectMessage([&](wxMessageDialogBase& box) {
                      ending = box.GetMessage().utf8_string();
                      EXPECT_EQ(box.GetCaption().utf8_string(), kStopped);
                      return wxID_OK;
                  }));
    EXPECT_EQ(progressText, "Dokončuji rozpracované soubory…");
    EXPECT_FALSE(fs::exists(m_dir / "c_enc.pdf"));
    EXPECT_EQ(ending.rfind("Zpracování přerušeno: hotovo ", 0), 0u) << ending;
    EXPECT_NE(ending.find("1 soubor se nepodařilo zpracovat (poškozený soubor)."), std::string::npos) << ending;
}

// The overwrite question with its check box ticked answers for every
// further file of the batch; unticked, each file is asked about.
struct ForAllCase
{
    const char* name;
    int answer;
    bool tick;
    std::vector<const char*> replaced; // of b, c, d
    const char* ending;
};

class OverwriteForAllTest : public BatchCommandTest, public ::testing::WithParamInterface<ForAllCase>
{
protected:
    // The question as shown: Yes, No and Cancel with No the default, and
    // the check box, unticked; ticked here if the case says so.
    ExpectMessage QuestionForAll(const char* output, int answer, bool tick)
    {
        m_questions.push_back(Overwrite(output));
        return ExpectMessage(m_questions.back().c_str(), "Cílový soubor existuje", answer,
                             [tick](wxMessageDialogBase& box) {
                                 EXPECT_EQ(box.GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxNO_DEFAULT),
                                           wxYES_NO | wxCANCEL | wxNO_DEFAULT);
                                 auto* rich = dynamic_cast<wxRichMessageDialog*>(&box);
                                 ASSERT_NE(rich, nullptr) << "the question has no check box";
                                 EXPECT_EQ(rich->GetCheckBoxText().utf8_string(),
                                           "Použít pro všechny další soubory v této dávce");
                                 EXPECT_FALSE(rich->IsCheckBoxChecked());
                                 if (tick)
                                     rich->ShowCheckBox(rich->GetCheckBoxText(), true);
                             });
    }
};

TEST_P(OverwriteForAllTest, TheAnswerHoldsForTheRestWhenTicked)
{
    const ForAllCase& run = GetParam();
    WriteSamplePdf(m_dir / "d.pdf");
    for (const char* name : {"b_enc.pdf", "c_enc.pdf", "d_enc.pdf"})
        WriteFile(m_dir / name, "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf", "d.pdf"});
    TypePasswords("heslo", "heslo");
    const char* caption = std::string(run.ending) == kEncryptDone ? kDone : kSummary;
    if (run.tick)
        ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, QuestionForAll("b_enc.pdf", run.answer, true),
                      ExpectMessage(run.ending, caption));
    else
        ExpectDialogs([&] { Click(testDialog::ID_BUTTON1); }, QuestionForAll("b_enc.pdf", run.answer, false),
                      QuestionForAll("c_enc.pdf", run.answer, false),
                      Question("d_enc.pdf", run.answer), // the last file: nothing further to answer for
                      ExpectMessage(run.ending, caption));
    for (const char* name : {"b", "c", "d"}) {
        const fs::path output = m_dir / (std::string(name) + "_enc.pdf");
        const bool replaced = std::find_if(run.replaced.begin(), run.replaced.end(), [&](const char* r) {
                                  return std::string(r) == name;
                              }) != run.replaced.end();
        if (replaced)
            EXPECT_EQ(PdfText(output, "heslo"), PdfText(m_dir / (std::string(name) + ".pdf"))) << name;
        else
            EXPECT_EQ(ReadFile(output), "older output") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteForAllTest,
    ::testing::Values(
        ForAllCase{"YesForAll", wxID_YES, true, {"b", "c", "d"}, kEncryptDone},
        ForAllCase{"NoForAll", wxID_NO, true, {},
                   "Zašifrováno 1 z 4 souborů. 3 soubory byly přeskočeny (existující cílové soubory nebyly přepsány)."},
        ForAllCase{"YesEachTime", wxID_YES, false, {"b", "c", "d"}, kEncryptDone},
        ForAllCase{"NoEachTime", wxID_NO, false, {},
                   "Zašifrováno 1 z 4 souborů. 3 soubory byly přeskočeny (existující cílové soubory nebyly přepsány)."}),
    [](const auto& info) { return std::string(info.param.name); });

// Storno clicked with the mouse while a real message box is open: GTK
// gives a modal box all input of its window group, and the progress
// window is kept out of it.
class StornoClickTest : public BatchCommandTest
{
protected:
    void SetUp() override
    {
        m_shownModally = true;
        BatchCommandTest::SetUp();
        TypePasswords("heslo", "heslo");
    }
};

TEST_F(StornoClickTest, StornoTakesAClickWhileAMessageIsOpen)
{
    WriteFile(m_dir / "bad.pdf", "garbage");
    Choose({"bad.pdf", "a.pdf", "b.pdf", "c.pdf"});
    m_dialog->SetWorkerCount(1);
    std::string progressText;
    NativeDialogReader reader(GTK_RESPONSE_OK, [&](const ShownBox&) {
        wxWindow* progress = ProgressWindow();
        if (!progress || !progressText.empty())
            return;
        wxWindow* stop = progress->FindWindow(BatchProgress::kStopButtonName);
        wxUIActionSimulator mouse;
        mouse.MouseMove(stop->GetScreenRect().GetPosition() + wxPoint(10, 8));
        mouse.MouseClick();
        // Lets GTK deliver the click while the box stays open.
        for (int i = 0; i < 100 && stop->IsEnabled(); ++i) {
            while (gtk_events_pending())
                gtk_main_iteration_do(FALSE);
            wxMilliSleep(10);
        }
        progressText = TextsOf(progress).at(0);
    });
    RunModalScript(*m_dialog, {Activate(*m_dialog),
                               {"a click on Zašifrovat", [] { return true; },
                                [this] {
                                    wxCommandEvent click(wxEVT_BUTTON, static_cast<int>(testDialog::ID_BUTTON1));
                                    m_dialog->FindWindow(testDialog::ID_BUTTON1)->GetEventHandler()->ProcessEvent(click);
                                }},
                               {"the batch to end", [&] { return reader.shown.size() == 2 && !ProgressWindow(); }, {}}});
    ASSERT_EQ(reader.shown.size(), 2u);
    EXPECT_EQ(progressText, "Dokončuji rozpracované soubory…");
    EXPECT_EQ(reader.shown[1].text.rfind("Zpracování přerušeno: hotovo ", 0), 0u) << reader.shown[1].text;
    EXPECT_FALSE(fs::exists(m_dir / "c_enc.pdf"));
}

// Escape or the close box on a message about a file stops the batch, as
// Storno does (GTK answers both with the delete event).
TEST_F(StornoClickTest, EscapeAtAMessageAboutAFileStopsTheBatch)
{
    WriteFile(m_dir / "bad.pdf", "garbage");
    Choose({"bad.pdf", "a.pdf", "b.pdf", "c.pdf"});
    m_dialog->SetWorkerCount(1);
    NativeDialogReader reader(GTK_RESPONSE_DELETE_EVENT);
    RunModalScript(*m_dialog, {{"a click on Zašifrovat", [] { return true; },
                                [this] {
                                    wxCommandEvent click(wxEVT_BUTTON, static_cast<int>(testDialog::ID_BUTTON1));
                                    m_dialog->FindWindow(testDialog::ID_BUTTON1)->GetEventHandler()->ProcessEvent(click);
                                }},
                               {"the batch to end", [&] { return reader.shown.size() == 2 && !ProgressWindow(); }, {}}});
    ASSERT_EQ(reader.shown.size(), 2u);
    EXPECT_EQ(reader.shown[0].text, AboutFile(m_dir / "bad.pdf", kDamaged, 3));
    EXPECT_EQ(reader.shown[1].text.rfind("Zpracování přerušeno: hotovo ", 0), 0u) << reader.shown[1].text;
    EXPECT_FALSE(fs::exists(m_dir / "c_enc.pdf"));
}

// The overwrite question with its check box is drawn by the toolkit, not
// by GTK: Storno takes a click while it is open all the same.
class QuestionWhileStornoIsClicked : public wxModalDialogHook
{
public:
    QuestionWhileStornoIsClicked() { Register(); }
    ~QuestionWhileStornoIsClicked() override { Unregister(); }

    bool stopWasEnabled = false;
    std::string progressText;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (!dynamic_cast<wxRichMessageDialog*>(dialog))
            return wxID_NONE;
        m_question = dialog;
        m_clicked = false;
        m_waiting.Start();
        m_poll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
        m_poll.Start(20);
        return wxID_NONE; // shown for real
    }
    void Exit(wxDialog*) override { m_poll.Stop(); }

private:
    void Poll()
    {
        wxWindow* progress = wxWindow::FindWindowByName(BatchProgress::kWindowName);
        wxWindow* stop = progress ? progress->FindWindow(BatchProgress::kStopButtonName) : nullptr;
        if (!stop || !m_question->IsShownOnScreen())
            return;
        if (!m_clicked && m_waiting.Time() > 300) {
            stopWasEnabled = stop->IsEnabled() && progress->IsEnabled();
            wxUIActionSimulator mouse;
            mouse.MouseMove(stop->GetScreenRect().GetPosition() + wxPoint(10, 8));
            mouse.MouseClick();
            m_clicked = true;
            m_waiting.Start();
        } else if (m_clicked && (!stop->IsEnabled() || m_waiting.Time() > 2000)) {
            progressText = static_cast<wxStaticText*>(progress->GetChildren().front())->GetLabel().utf8_string();
            m_poll.Stop();
            m_question->EndModal(wxID_YES);
        }
    }

    wxDialog* m_question = nullptr;
    wxTimer m_poll;
    wxStopWatch m_waiting;
    bool m_clicked = false;
};

TEST_F(StornoClickTest, StornoTakesAClickWhileTheOverwriteQuestionIsOpen)
{
    WriteFile(m_dir / "b_enc.pdf", "older output");
    Choose({"a.pdf", "b.pdf", "c.pdf"});
    m_dialog->SetWorkerCount(1);
    QuestionWhileStornoIsClicked question;
    NativeDialogReader reader(GTK_RESPONSE_OK);
    RunModalScript(*m_dialog, {Activate(*m_dialog),
                               {"a click on Zašifrovat", [] { return true; },
                                [this] {
                                    wxCommandEvent click(wxEVT_BUTTON, static_cast<int>(testDialog::ID_BUTTON1));
                                    m_dialog->FindWindow(testDialog::ID_BUTTON1)->GetEventHandler()->ProcessEvent(click);
                                }},
                               {"the batch to end", [&] { return !reader.shown.empty() && !ProgressWindow(); }, {}}});
    EXPECT_TRUE(question.stopWasEnabled);
    EXPECT_EQ(question.progressText, "Dokončuji rozpracované soubory…");
    ASSERT_EQ(reader.shown.size(), 1u);
    EXPECT_EQ(reader.shown[0].text, "Zpracování přerušeno: hotovo 2 z 3 souborů, zbylý soubor zůstal beze změny. Po "
                                    "přerušení už nebyl zpracován 1 soubor.");
    EXPECT_FALSE(fs::exists(m_dir / "c_enc.pdf"));
}

// After Storno the files in hand are still shown as they are finished,
// and the window keeps saying so.
TEST_F(BatchCommandTest, TheProgressKeepsSayingTheFilesInHandAreFinished)
{
    BatchProgress progress(m_dialog.get(), 4);
    progress.ShowFile(0, "/tmp/a.pdf");
    progress.Stop();
    progress.ShowFile(1, "/tmp/b.pdf");
    wxWindow* window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TextsOf(window), (std::vector<std::string>{"Dokončuji rozpracované soubory…", "b.pdf"}));
    EXPECT_FALSE(window->FindWindow(BatchProgress::kStopButtonName)->IsEnabled());
    EXPECT_TRUE(progress.StopRequested());
}

TEST(BatchSummaryTextTest, CountsEveryKindOfEndingInCzechForms)
{
    const heslovna::FileResult wrong(heslovna::Failure::WrongPassword);
    const heslovna::FileResult damaged(heslovna::Failure::Unreadable);
    const heslovna::FileResult full(heslovna::Failure::NotSaved, std::make_error_code(std::errc::no_space_on_device));
    struct Case
    {
        size_t total, written;
        std::vector<heslovna::FileResult> failed;
        size_t kept, declinedSigned;
        bool encrypting;
        const char* text;
    };
    const std::vector<Case> cases = {
        {151, 150, {damaged}, 0, 0, true,
         "Zašifrováno 150 z 151 souborů. 1 soubor se nepodařilo zpracovat (poškozený soubor)."},
        {5, 1, {wrong, wrong, damaged, wrong}, 0, 0, false,
         "Dešifrováno 1 z 5 souborů. 3 soubory se nepodařilo zpracovat (nesprávné heslo). 1 soubor se nepodařilo "
         "zpracovat (poškozený soubor)."},
        {7, 0, {full, full, full, full, full}, 1, 1, true,
         "Zašifrováno 0 z 7 souborů. 5 souborů se nepodařilo zpracovat (na disku není dost místa). 1 soubor byl "
         "přeskočen (existující cílový soubor nebyl přepsán). 1 soubor byl přeskočen (podepsaný dokument)."},
        {9, 4, {}, 5, 0, true,
         "Zašifrováno 4 z 9 souborů. 5 souborů bylo přeskočeno (existující cílové soubory nebyly přepsány)."},
        {6, 4, {}, 0, 2, true, "Zašifrováno 4 z 6 souborů. 2 soubory byly přeskočeny (podepsané dokumenty)."},
        // Not every file reported: the batch was stopped.
        {10, 2, {damaged}, 0, 0, true,
         "Zpracování přerušeno: hotovo 2 z 10 souborů, ostatní zůstaly beze změny. 1 soubor se nepodařilo "
         "zpracovat (poškozený soubor). Po přerušení už nebylo zpracováno 7 souborů."},
        {4, 1, {}, 1, 0, false,
         "Zpracování přerušeno: hotovo 1 z 4 souborů, ostatní zůstaly beze změny. 1 soubor byl přeskočen "
         "(existující cílový soubor nebyl přepsán). Po přerušení už nebyly zpracovány 2 soubory."},
        {2, 1, {}, 0, 0, true,
         "Zpracování přerušeno: hotovo 1 z 2 souborů, zbylý soubor zůstal beze změny. Po přerušení už nebyl "
         "zpracován 1 soubor."}};
    for (const Case& c : cases) {
        BatchTally tally;
        tally.total = c.total;
        for (size_t i = 0; i < c.written; ++i)
            tally.AddWritten();
        for (const heslovna::FileResult& result : c.failed)
            tally.AddFailure(result);
        for (size_t i = 0; i < c.kept; ++i)
            tally.AddKeptOutput();
        for (size_t i = 0; i < c.declinedSigned; ++i)
            tally.AddDeclinedSigned();
        EXPECT_EQ(BatchSummaryText(tally, c.encrypting).utf8_string(), c.text);
    }
}

TEST(RemainingFilesTextTest, CountsWithCzechForms)
{
    const std::vector<std::pair<size_t, const char*>> cases = {
        {1, "Zbývá 1 soubor."}, {2, "Zbývají 2 soubory."}, {4, "Zbývají 4 soubory."}, {5, "Zbývá 5 souborů."},
        {29, "Zbývá 29 souborů."}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(RemainingFilesText(count).utf8_string(), text) << count;
}

} // namespace
