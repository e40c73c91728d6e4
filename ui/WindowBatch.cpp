#include "WindowBatch.h"

#include "BatchProgress.h"
#include "CountedTexts.h"
#include "FileSystemPath.h"
#include "MessageBoxes.h"
#include "SignedDocumentQuestion.h"
#include "UiText.h"
#include "testDialog.h"

#include "LastFileFailed.h"
#include "OutputNaming.h"

#include <wx/utils.h>

using heslovna::batch::Answer;
using heslovna::batch::FileOutcome;

WindowBatch::WindowBatch(testDialog& dialog, const wxArrayString& paths, const char* suffix)
    : m_paths(paths)
{
    m_tally.total = paths.size();
    for (const wxString& input : paths)
        m_outputs.push_back(wxString::FromUTF8(heslovna::OutputPathFor(input.utf8_string(), suffix)));
    // Several files get a window to follow and stop them; one file only
    // the busy cursor.
    if (paths.size() > 1)
        m_progress = std::make_unique<BatchProgress>(&dialog, paths.size());
    else
        m_busy = std::make_unique<wxBusyCursor>();
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
WindowBatch::~WindowBatch() = default;

std::vector<heslovna::batch::BatchFile> WindowBatch::Files() const
{
    std::vector<heslovna::batch::BatchFile> files;
    for (size_t i = 0; i < m_paths.size(); ++i)
        files.push_back({ToFileSystemPath(m_paths[i]), ToFileSystemPath(m_outputs[i])});
    return files;
}

void WindowBatch::Reached(size_t index)
{
    if (m_progress)
        m_progress->ShowFile(index, m_paths[index]);
}

void WindowBatch::TakenUp(size_t)
{
    // Cleared for each file taken up, so a failure of an earlier file does not carry over.
    g_lastFileFailed = 0;
}

Answer WindowBatch::AskOverwrite(size_t index)
{
    if (m_overwriteForAll)
        return *m_overwriteForAll;
    const wxString text = wxString::FromUTF8(ui::text::kOverwriteBefore) + m_outputs[index] +
                          wxString::FromUTF8(ui::text::kOverwriteAfter);
    const wxString caption = wxString::FromUTF8(ui::text::kOverwriteCaption);
    // The check box only where further files could meet the question.
    if (RemainingAfter(index) == 0)
        return AskYesNoCancel(text, caption);
    bool forAll = false;
    const Answer answer = AskYesNoCancelForAll(text, caption, forAll);
    if (forAll && answer != Answer::Cancel)
        m_overwriteForAll = answer;
    return answer;
}

Answer WindowBatch::AskAboutSignedDocument(size_t index)
{
    // A file still in hand after the batch was stopped is not written.
    if (StopRequested())
        return Answer::No;
    return ::AskAboutSignedDocument(m_paths[index]);
}

void WindowBatch::Report(size_t index, const FileOutcome& outcome)
{
    if (outcome.kind == FileOutcome::Kind::RoutineRan && outcome.result.IsWritten()) {
        m_tally.AddWritten();
        m_row = {};
        return;
    }
    g_lastFileFailed = 1;
    switch (outcome.kind) {
    case FileOutcome::Kind::RoutineRan:
        ReportFailure(index, outcome.result);
        return;
    case FileOutcome::Kind::OutputKept:
    case FileOutcome::Kind::OverwriteDeclined:
    case FileOutcome::Kind::SameOutput: // only without the question, which the window always asks
        m_tally.AddKeptOutput();
        break;
    case FileOutcome::Kind::InputRefused:
        m_tally.AddFailure(heslovna::FileResult(heslovna::Failure::Unreadable));
        break;
    }
    m_row = {};
}

void WindowBatch::ReportFailure(size_t index, const heslovna::FileResult& result)
{
    if (result.Reason() == heslovna::Failure::SignedDocumentDeclined) {
        m_tally.AddDeclinedSigned(); // the answer to its question said it
        m_row = {};
        return;
    }
    m_tally.AddFailure(result);
    const std::string reason = ShortReason(result);
    if (m_row.reason != reason)
        m_row = {reason, 0};
    ++m_row.length;
    // Once the batch is stopped, the files still in hand go to the summary.
    if (m_quietReasons.count(reason) == 0 && !StopRequested())
        TellAboutFailure(index, result);
}

void WindowBatch::TellAboutFailure(size_t index, const heslovna::FileResult& result)
{
    const heslovna::FailureMessage message = heslovna::MessageFor(result.Reason());
    wxString text = wxString::FromUTF8(ui::text::kFileBefore) + m_paths[index] +
                    wxString::FromUTF8(ui::text::kFileAfter) +
                    wxString::FromUTF8(heslovna::TextWithSystemReason(result));
    const wxString caption = wxString::FromUTF8(message.caption);
    if (RemainingAfter(index) == 0) {
        ShowMessageBox(text, caption);
        return;
    }
    if (m_row.length >= 2) {
        text += "\n\n" + SameFailureAgainText(m_row.length);
        m_quietReasons.insert(m_row.reason);
    }
    text += "\n\n" + RemainingFilesText(RemainingAfter(index));
    if (!AskGoOnWithBatch(text, caption))
        StopBatch();
}

void WindowBatch::StopBatch()
{
    m_stoppedByAnswer = true;
    if (m_progress)
        m_progress->Stop();
}

bool WindowBatch::StopRequested()
{
    return m_stoppedByAnswer || (m_progress && m_progress->StopRequested());
}

// One file keeps the busy cursor and the window as they are, as while one
// file was written on this thread.
void WindowBatch::WhileWaiting()
{
    if (m_progress)
        m_progress->HandleEvents();
}
