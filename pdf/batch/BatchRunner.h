// One batch of files, the same for the window and the command-line tool:
// several files are worked on at once, yet the user sees what one file at a
// time would show. The front end's questions, reports and progress all come
// on the thread that runs the batch, in the batch's order; workers only run
// the per-file routine.
#pragma once

#include "Answer.h"
#include "Failure.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace heslovna::batch {

struct BatchFile
{
    std::filesystem::path input;
    std::filesystem::path output;
};

// What happens to a file whose output is there already.
enum class ExistingOutput
{
    Ask,     // the front end asks; Cancel ends the batch
    Replace, // the copy replaces it
    Keep,    // the file is not taken further
};

// What became of one file that was taken up.
struct FileOutcome
{
    enum class Kind
    {
        RoutineRan,        // `result` says how
        InputRefused,      // the front end refused the input
        OutputKept,        // ExistingOutput::Keep
        OverwriteDeclined, // No or Cancel at the overwrite question
        SameOutput,        // an earlier file of the batch has this output (not with Ask)
    };
    Kind kind;
    FileResult result;
    // For SameOutput: the earlier file.
    size_t earlierFile = 0;
};

// The front end's part. Every call comes on the thread that runs the batch
// and concerns the file at `index` of the batch.
class BatchFrontEnd
{
public:
    virtual ~BatchFrontEnd() = default;

    // The batch has come to the file (the progress shows it); then, unless
    // StopRequested(), it is taken up.
    virtual void Reached(size_t index) = 0;
    virtual void TakenUp(size_t index) = 0;
    // Whether the input is refused before anything else; the front end
    // says why in Report(). May be asked before the file's turn.
    virtual bool RefusesInput(size_t) { return false; }
    virtual Answer AskOverwrite(size_t index) = 0;
    // A signed document: the copy would lose the signature. Yes writes it,
    // No skips it, Cancel skips it and ends the batch.
    virtual Answer AskAboutSignedDocument(size_t index) = 0;
    virtual void Report(size_t index, const FileOutcome& outcome) = 0;
    virtual bool StopRequested() = 0;
    // Called now and then while the batch waits for its workers (the
    // window handles its events here).
    virtual void WhileWaiting() {}
};

// The routine for one file; several run at once, each for its own file.
using FileRoutine = std::function<FileResult(const BatchFile& file)>;

struct BatchRequest
{
    std::vector<BatchFile> files;
    ExistingOutput existingOutput = ExistingOutput::Ask;
    // More are never started than there are files, or than the system's
    // limit on open files allows.
    unsigned workers = 1;
};

// How the batch ended: stopped before every file was taken up, or not; and
// how many files the routine wrote.
struct BatchEnd
{
    bool stopped = false;
    size_t written = 0;
};

// Runs the batch to its end. A file whose output an earlier file of the
// batch has already waits for its turn; then it meets the overwrite
// question where there is one, and is refused otherwise, so that no copy
// replaces another of the same batch unasked. Files are handed out in order; one that needs
// the overwrite question or could touch an earlier file's input or output
// waits for its turn, the others may go to an idle worker early. The
// question about a signed document comes once the batch has come to the
// file (only its worker, having opened it, knows it is signed), and no
// worker writes its file before every earlier file is decided. Whatever
// the number of workers, the questions, reports and written files are
// those of a batch done one file at a time.
BatchEnd RunBatch(const BatchRequest& request, const FileRoutine& routine, BatchFrontEnd& frontEnd);

// As many workers as the machine has cores (at least one).
unsigned AllCores();

} // namespace heslovna::batch
