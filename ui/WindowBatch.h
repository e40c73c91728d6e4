// The window's part of a batch: the progress window (or, for one file, the
// busy cursor), the questions, a message naming the file and the reason for
// each failed file (with the choice to stop while files remain), the tally
// for the summary at the end, and g_lastFileFailed for the file last taken
// up.
#pragma once

#include "BatchTally.h"
#include "batch/BatchRunner.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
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
    const BatchTally& Tally() const { return m_tally; }

    void Reached(size_t index) override;
    void TakenUp(size_t index) override;
    heslovna::batch::Answer AskOverwrite(size_t index) override;
    heslovna::batch::Answer AskAboutSignedDocument(size_t index) override;
    void Report(size_t index, const heslovna::batch::FileOutcome& outcome) override;
    bool StopRequested() override;
    void WhileWaiting() override;

private:
    void ReportFailure(size_t index, const heslovna::FileResult& result);
    void TellAboutFailure(size_t index, const heslovna::FileResult& result);
    void StopBatch();
    size_t RemainingAfter(size_t index) const { return m_paths.size() - index - 1; }

    // Failures with the same reason, one file after another: after the
    // second the user is asked once whether to go on; going on, further
    // files that fail for it have no message of their own.
    struct FailureRow
    {
        std::string reason;
        size_t length = 0;
    };

    const wxArrayString& m_paths;
    std::vector<wxString> m_outputs;
    std::unique_ptr<BatchProgress> m_progress;
    std::unique_ptr<wxBusyCursor> m_busy;
    BatchTally m_tally;
    FailureRow m_row;
    std::set<std::string> m_quietReasons;
    bool m_stoppedByAnswer = false;
    // The answer given with "for every further file" ticked.
    std::optional<heslovna::batch::Answer> m_overwriteForAll;
};
