/*
 * Connects a running batch to the user. The constructor works out one output name per input, and
 * Files() hands both out as pairs. The callbacks then refer to a file by its index alone, so
 * m_paths and m_outputs must keep the same order and length.
 */
#include "WindowBatch.h"

#include "BatchProgress.h"
#include "FileSystemPath.h"
#include "MessageBoxes.h"
#include "SignedDocumentQuestion.h"
#include "UiText.h"
#include "testDialog.h"

#include "LastFileFailed.h"
#include "MessageReporter.h"
#include "OutputNaming.h"

#include <wx/utils.h>

using heslovna::batch::Answer;
using heslovna::batch::FileOutcome;

// m_paths is a reference, so the caller's array must outlive this object and stay unchanged. An
// empty array gets the busy cursor, like a single file.
WindowBatch::WindowBatch(testDialog& dialog, const wxArrayString& paths, const char* suffix)
    : m_paths(paths)
{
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
    return AskYesNoCancel(wxString::FromUTF8(ui::text::kOverwriteBefore) + m_outputs[index] +
                              wxString::FromUTF8(ui::text::kOverwriteAfter),
                          wxString::FromUTF8(ui::text::kOverwriteCaption));
}

Answer WindowBatch::AskAboutSignedDocument(size_t index)
{
    // The leading :: selects the free function; without it the name would find this member, which
    // takes an index.
    return ::AskAboutSignedDocument(m_paths[index]);
}

void WindowBatch::Report(size_t, const FileOutcome& outcome)
{
    // An outcome of another kind has no routine result to report, so it only sets the flag.
    if (outcome.kind == FileOutcome::Kind::RoutineRan)
        heslovna::ReportResult(outcome.result);
    else
        g_lastFileFailed = 1;
}

bool WindowBatch::StopRequested()
{
    // Without a progress window there is nothing to stop with, so the answer is false.
    return m_progress && m_progress->StopRequested();
}

// One file keeps the busy cursor and the window as they are, as while one
// file was written on this thread.
void WindowBatch::WhileWaiting()
{
    if (m_progress)
        m_progress->HandleEvents();
}
