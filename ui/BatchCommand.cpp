#include "BatchCommand.h"

#include "BatchTally.h"
#include "CountedTexts.h"
#include "DroppedFiles.h"
#include "MessageBoxes.h"
#include "testDialog.h"
#include "WindowBatch.h"
#include "UiText.h"

#include "Failure.h"
#include "LastFileFailed.h"
#include "OutputNaming.h"
#include "PasswordPolicy.h"
#include "ProtectFile.h"
#include "RemoveProtection.h"
#include "batch/BatchRunner.h"

#include <wx/utils.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// What differs between the commands apart from the work on a file: the output name's suffix and
// the UTF-8 text of the completion message.
struct BatchTraits
{
    const char* suffix;
    const char* doneText;
};

BatchTraits TraitsOf(BatchKind kind)
{
    return kind == BatchKind::Encrypt ? BatchTraits{heslovna::kEncryptedSuffix, ui::text::kEncryptDone}
                                      : BatchTraits{heslovna::kDecryptedSuffix, ui::text::kDecryptDone};
}

void ShowMessage(const char* text, const char* caption)
{
    ShowMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption));
}

heslovna::Strength ChosenStrength(const testDialog& dialog)
{
    return dialog.IsStrongCipherChecked() ? heslovna::Strength::Aes256 : heslovna::Strength::Aes128;
}

// One batch at a time: a drop while a batch runs is ignored.
bool g_batchRunning = false;

// Clears the flag on whichever way RunBatch is left. It is a flag and not a count, so a nested
// instance would clear it too early; test g_batchRunning before creating one.
class BatchRunning
{
public:
    BatchRunning() { g_batchRunning = true; }
    ~BatchRunning() { g_batchRunning = false; }
    BatchRunning(const BatchRunning&) = delete;
    BatchRunning& operator=(const BatchRunning&) = delete;
};

// Gives the keyboard focus back once a batch is over, to the control that
// had it when the batch started, or else to the button of the command: the
// progress window disables the main window while it runs, and the control
// that had the focus loses it for good.
class FocusReturn
{
public:
    // The focus is read here, so this has to be created before the file choice or the progress
    // window can move it. Only a direct child of the dialog is remembered; otherwise the command's
    // button is used.
    FocusReturn(testDialog& dialog, BatchKind kind)
        : m_target(wxWindow::FindFocus())
    {
        if (!m_target || m_target->GetParent() != &dialog)
            // FindWindowById: windows.h, which PoDoFo's headers bring in,
            // turns FindWindow into FindWindowW.
            m_target = wxWindow::FindWindowById(kind == BatchKind::Encrypt ? testDialog::ID_BUTTON1 : testDialog::ID_BUTTON2,
                                                &dialog);
    }
    ~FocusReturn()
    {
        if (m_target)
            m_target->SetFocus();
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    wxWindow* m_target;
};

// What the batch's routine is given: the password prepared once for
// protecting, or as typed for removing protection.
struct BatchPassword
{
    std::string text;
    // Filled only for encrypting; ProcessFile chooses its routine by whether it is present.
    std::optional<heslovna::ProtectionPassword> forProtecting;
};

heslovna::FileResult ProcessFile(const heslovna::batch::BatchFile& file, const BatchPassword& password)
{
    if (password.forProtecting)
        return heslovna::ProtectFile(file.input, file.output, *password.forProtecting, *password.forProtecting, 0);
    return heslovna::RemoveProtection(file.input, file.output, password.text);
}

// What became of the files; the progress window is gone once it returns.
BatchTally ProcessFiles(testDialog& dialog, const wxArrayString& paths, const char* suffix,
                        const BatchPassword& password)
{
    WindowBatch window(dialog, paths, suffix);
    heslovna::batch::BatchRequest request;
    request.files = window.Files();
    request.existingOutput = heslovna::batch::ExistingOutput::Ask;
    request.workers = dialog.GetWorkerCount();
    heslovna::batch::RunBatch(
        request, [&password](const heslovna::batch::BatchFile& file) { return ProcessFile(file, password); }, window);
    return window.Tally();
}

// "Hotovo" only when every file was written. Otherwise a batch of several
// files ends with its counts; one file has said all in its own message or
// question.
void ShowEnding(const BatchTally& tally, BatchKind kind)
{
    if (tally.total == 0)
        return;
    if (tally.AllWritten())
        ShowMessage(TraitsOf(kind).doneText, ui::text::kDoneCaption);
    else if (tally.total > 1)
        ShowMessageBox(BatchSummaryText(tally, kind == BatchKind::Encrypt),
                       wxString::FromUTF8(tally.NotTakenUp() > 0 ? ui::text::kStoppedCaption
                                                                 : ui::text::kSummaryCaption));
}

} // namespace

void RunBatch(testDialog& dialog, BatchKind kind, const std::function<bool(wxArrayString&)>& choose)
{
    if (g_batchRunning)
        return;
    const BatchRunning running;
    const FocusReturn focusReturn(dialog, kind);
    const BatchTraits traits = TraitsOf(kind);
    g_lastFileFailed = 1;

    wxArrayString chosen;
    if (!choose(chosen))
        chosen.clear(); // a cancelled choice processes nothing
    const DroppedFiles files = CollectChosenFiles(chosen);
    if (files.skipped > 0)
        ShowMessageBox(SkippedFilesText(files.skipped), wxString::FromUTF8(ui::text::kSkippedCaption));
    const wxArrayString& paths = files.pdfFiles;

    const wxString password = dialog.GetPasswordText();
    if (password != dialog.GetPasswordAgainText()) {
        ShowMessage(ui::text::kPasswordsDiffer, ui::text::kMessageCaption);
        return;
    }
    BatchPassword batchPassword{password.utf8_string(), std::nullopt};
    if (kind == BatchKind::Encrypt) {
        batchPassword.forProtecting.emplace(batchPassword.text, ChosenStrength(dialog));
        if (const std::optional<heslovna::Failure> refusal = heslovna::RefuseForBatch(*batchPassword.forProtecting)) {
            ShowMessage(heslovna::MessageFor(*refusal).text, ui::text::kMessageCaption);
            return;
        }
    }

    ShowEnding(ProcessFiles(dialog, paths, traits.suffix, batchPassword), kind);
}

void RunDroppedBatch(testDialog& dialog, BatchKind kind, const wxArrayString& dropped)
{
    // RunBatch tests this as well, but the message about skipped files would already have appeared
    // for a drop that is then ignored.
    if (g_batchRunning)
        return;
    const DroppedFiles files = CollectDroppedFiles(dropped);
    if (files.skipped > 0)
        ShowMessageBox(SkippedFilesText(files.skipped), wxString::FromUTF8(ui::text::kSkippedCaption));
    if (files.pdfFiles.empty())
        return;
    // Holding the list by reference is enough, because RunBatch calls this before it returns and
    // does not keep it.
    RunBatch(dialog, kind, [&files](wxArrayString& paths) {
        paths = files.pdfFiles;
        return true;
    });
}

void testDialog::OnEncryptClick(wxCommandEvent&)
{
    RunBatch(*this, BatchKind::Encrypt, ChooserFor(BatchKind::Encrypt));
}

void testDialog::OnDecryptClick(wxCommandEvent&)
{
    RunBatch(*this, BatchKind::Decrypt, ChooserFor(BatchKind::Decrypt));
}
