// The main window with a batch to run: sample files in a folder of their
// own, the file choice through the dialog's chooser seam, and the messages
// a batch shows as the tests expect them.
#pragma once

#include "DialogTesting.h"
#include "testDialog.h"
#include "TestSupport.h"

#include "BatchProgress.h"
#include "CountedTexts.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dnd.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ui_testing {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteSamplePdf;

// The toolkit's default caption, in the toolkit's language.
inline const char* MessageCaption()
{
    static const std::string caption = wxGetTranslation("Message").utf8_string();
    return caption.c_str();
}

const char* const kDone = "Hotovo";
const char* const kEncryptDone =
    "Hotovo, soubory jsou zabezpečeny. Naleznete je ve stejné složce, jako originální soubory, název končí na _enc";
const char* const kDecryptDone =
    "Hotovo, heslo bylo odstraněno. Soubory naleznete ve stejné složce, jako originální soubory, název končí na _dec";
const char* const kStopped = "Přerušeno";
const char* const kSummary = "Dávka dokončena";
const char* const kDamaged = "Soubor se nepodařilo načíst. Soubor je poškozený nebo nejde o PDF dokument.";

class BatchCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dialog = std::make_unique<testDialog>(nullptr, -1);
        if (!m_shownModally)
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
        return ExpectMessage(m_questions.back().c_str(), "Cílový soubor existuje", answer, [](wxMessageDialogBase& box) {
            EXPECT_EQ(box.GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION),
                      wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION);
        });
    }

    // The message about one file of a batch: its path, what went wrong, and
    // while files remain, how many (it then asks whether to go on).
    std::string AboutFile(const fs::path& file, const char* text, size_t remaining = 0) const
    {
        std::string message = "Soubor „" + file.string() + "“:\n" + text;
        if (remaining > 0)
            message += "\n\n" + RemainingFilesText(remaining).utf8_string();
        return message;
    }

    // That message, answered with `answer`: wxID_OK goes on, wxID_CANCEL
    // stops the batch.
    ExpectMessage FileMessage(const fs::path& file, const char* text, const char* caption, size_t remaining,
                              int answer = wxID_OK)
    {
        m_questions.push_back(AboutFile(file, text, remaining));
        return ExpectMessage(m_questions.back().c_str(), caption, answer, [remaining](wxMessageDialogBase& box) {
            const long buttons = box.GetMessageDialogStyle() & (wxOK | wxCANCEL | wxYES_NO);
            EXPECT_EQ(buttons, remaining > 0 ? wxOK | wxCANCEL : wxOK);
            if (remaining > 0) {
                EXPECT_EQ(box.GetOKLabel().utf8_string(), "Pokračovat");
                EXPECT_EQ(box.GetCancelLabel().utf8_string(), "Zastavit dávku");
            }
        });
    }

    // The closing summary.
    ExpectMessage Summary(std::string text, const char* caption = kSummary)
    {
        m_questions.push_back(std::move(text));
        return ExpectMessage(m_questions.back().c_str(), caption);
    }

    // The progress window while it is shown, else nothing.
    static wxWindow* ProgressWindow()
    {
        wxWindow* window = wxWindow::FindWindowByName(BatchProgress::kWindowName);
        return window && window->IsShown() ? window : nullptr;
    }

    static std::vector<std::string> TextsOf(wxWindow* window)
    {
        std::vector<std::string> texts;
        for (wxWindow* child : window->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                texts.push_back(text->GetLabel().utf8_string());
        return texts;
    }

    static void PressStorno()
    {
        wxWindow* stop = ProgressWindow()->FindWindow(BatchProgress::kStopButtonName);
        ASSERT_NE(stop, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, stop->GetId());
        click.SetEventObject(stop);
        stop->GetEventHandler()->ProcessEvent(click);
    }

    // Drops `names` (in the test folder) on a window through its drop
    // target, as the toolkit does at the end of a drag, and lets the batch
    // that follows run.
    void Drop(long id, std::initializer_list<fs::path> paths)
    {
        wxArrayString names;
        for (const fs::path& path : paths)
            names.Add(wxString::FromUTF8(path.string()));
        auto* target = dynamic_cast<wxFileDropTarget*>(m_dialog->FindWindow(id)->GetDropTarget());
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(target->OnDropFiles(10, 10, names));
        wxTheApp->ProcessPendingEvents();
    }

    TempDir m_dir;
    bool m_shownModally = false; // by the test itself, as the program shows it
    std::unique_ptr<testDialog> m_dialog;
    wxArrayString m_chosen;
    bool m_confirmChoice = true;
    int m_chooserCalls = 0;
    std::list<std::string> m_questions;
};

} // namespace ui_testing
