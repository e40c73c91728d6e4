// What the batch's thread and its workers share: the files handed out and
// not yet taken by a worker, what became of each file, and the order in
// which files may be written.
//
// A worker writes its file only once every earlier file of the batch has
// been decided (opened and found unsigned, answered, failed or skipped):
// a Cancel at the question about a signed document then ends the batch
// before anything after it is written, as it would one file at a time.
#pragma once

#include "BatchRunner.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace heslovna::batch {

class FileSchedule
{
public:
    explicit FileSchedule(size_t fileCount);

    // For the batch's thread.

    void HandOut(size_t index);
    // The file was dealt with without a worker.
    void Settle(size_t index, bool endsBatch);
    // Files after `index` are not written; nothing more is handed out.
    void EndBatchAt(size_t index);
    // Files handed out and not yet finished.
    size_t Busy() const;

    struct Status
    {
        std::optional<FileResult> result; // once finished
        bool asking = false;              // its worker waits for an answer
    };
    // The file's status once it is finished or asking, or after `interval`
    // or a change in the batch, whichever comes first.
    Status Await(size_t index, std::chrono::milliseconds interval);
    void Answer(size_t index, batch::Answer answer);
    // Whether no file is busy, waiting up to `interval` for it.
    bool AwaitIdle(std::chrono::milliseconds interval);

    // Stops handing out, turns away every file still waiting to be
    // written, and lets the workers leave once they are done.
    void Close();

    // For the workers.

    // The next file, waiting until there is one; nothing once closed.
    std::optional<size_t> NextFile();
    // Whether the file, open now, may be written; waits for the earlier
    // files and, for a signed one, for the answer.
    bool MayWrite(size_t index, bool isSigned);
    void Finished(size_t index, FileResult result);

private:
    enum class Decision { Open, GoesOn, EndsBatch };
    struct FileState
    {
        Decision decision = Decision::Open;
        bool asking = false;
        std::optional<batch::Answer> answer;
        std::optional<FileResult> result;
    };

    // With the lock held.
    void Decide(size_t index, Decision decision);
    bool EndedBefore(size_t index) const { return m_closed || m_endedAt < index; }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FileState> m_files;
    std::deque<size_t> m_queue;
    size_t m_busy = 0;
    size_t m_decidedPrefix = 0; // every file before it is decided
    size_t m_endedAt;
    bool m_closed = false;
};

} // namespace heslovna::batch
