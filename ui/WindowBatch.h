// The window's part of a batch: the progress window (or, for one file, the
// busy cursor), the questions, a message box for each failed file, and
// g_lastFileFailed for the file last taken up.
#pragma once

#include "batch/BatchRunner.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <memory>
#include <vector>

class BatchProgress;
class testDialog;
class wxBusyCursor;

class WindowBatch : public heslovna::batch::BatchFrontEnd
{
public:
    // `paths` as chosen; `suffix` names their outputs.
    WindowBatch(testDialog& dialog, const wxArrayString& paths, const char* suffix);
    ~WindowBatch() override;
    WindowBatch(const WindowBatch&) = delete;
    WindowBatch& operator=(const WindowBatch&) = delete;

    // The batch's files, paths as the file system takes them.
    std::vector<heslovna::batch::BatchFile> Files() const;

    void Reached(size_t index) override;
    void TakenUp(size_t index) override;
    heslovna::batch::Answer AskOverwrite(size_t index) override;
    heslovna::batch::Answer AskAboutSignedDocument(size_t index) override;
    void Report(size_t index, const heslovna::batch::FileOutcome& outcome) override;
    bool StopRequested() override;
    void WhileWaiting() override;

private:
    const wxArrayString& m_paths;
    std::vector<wxString> m_outputs;
    std::unique_ptr<BatchProgress> m_progress;
    std::unique_ptr<wxBusyCursor> m_busy;
};
