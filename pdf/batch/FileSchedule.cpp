/*
 * Guards the state shared by the batch's thread and the workers with one mutex and one condition
 * variable. An index passes from HandOut() through the queue to NextFile(), may wait in MayWrite()
 * and ends in Finished(). Decide() moves the decided prefix forward, which lets later writers
 * through. Both sides wait on the same variable for different things, so changes wake all of them.
 */
#include "FileSchedule.h"

#include <algorithm>

namespace heslovna::batch {

FileSchedule::FileSchedule(size_t fileCount)
    : m_files(fileCount), m_endedAt(fileCount)
{
}

void FileSchedule::HandOut(size_t index)
{
    const std::lock_guard lock(m_mutex);
    m_queue.push_back(index);
    ++m_busy;
    m_changed.notify_all();
}

void FileSchedule::Settle(size_t index, bool endsBatch)
{
    const std::lock_guard lock(m_mutex);
    Decide(index, endsBatch ? Decision::EndsBatch : Decision::GoesOn);
    m_changed.notify_all();
}

void FileSchedule::EndBatchAt(size_t index)
{
    const std::lock_guard lock(m_mutex);
    m_endedAt = std::min(m_endedAt, index);
    m_changed.notify_all();
}

size_t FileSchedule::Busy() const
{
    const std::lock_guard lock(m_mutex);
    return m_busy;
}

FileSchedule::Status FileSchedule::Await(size_t index, std::chrono::milliseconds interval)
{
    std::unique_lock lock(m_mutex);
    const FileState& file = m_files[index];
    const auto ready = [&file] { return file.result || (file.asking && !file.answer); };
    // Waits without a predicate, so a change at another file also returns and lets the caller hand
    // out more. The caller loops, so an early return does no harm.
    if (!ready())
        m_changed.wait_for(lock, interval);
    return Status{file.result, file.asking && !file.answer};
}

void FileSchedule::Answer(size_t index, batch::Answer answer)
{
    const std::lock_guard lock(m_mutex);
    m_files[index].answer = answer;
    m_changed.notify_all();
}

bool FileSchedule::AwaitIdle(std::chrono::milliseconds interval)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, interval, [this] { return m_busy == 0; });
}

void FileSchedule::Close()
{
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    // Files still queued will never reach Finished(), so they leave the busy count here.
    m_busy -= m_queue.size();
    m_queue.clear();
    m_changed.notify_all();
}

std::optional<size_t> FileSchedule::NextFile()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_closed || !m_queue.empty(); });
    if (m_queue.empty())
        return std::nullopt;
    const size_t index = m_queue.front();
    m_queue.pop_front();
    return index;
}

bool FileSchedule::MayWrite(size_t index, bool isSigned)
{
    std::unique_lock lock(m_mutex);
    // File 3 waits until the prefix is 3, that is, until files 0 to 2 are decided, or until the
    // batch ends before it.
    m_changed.wait(lock, [&] { return m_decidedPrefix >= index || EndedBefore(index); });
    FileState& file = m_files[index];
    if (!EndedBefore(index) && isSigned) {
        // The batch's thread asks once it has come to this file.
        file.asking = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return file.answer || EndedBefore(index); });
        file.asking = false;
    }
    const batch::Answer answer = EndedBefore(index) ? Answer::Cancel : file.answer.value_or(Answer::Yes);
    // Decided before the file is written, so the next file need not wait for the writing itself.
    Decide(index, answer == Answer::Cancel ? Decision::EndsBatch : Decision::GoesOn);
    m_changed.notify_all();
    return answer == Answer::Yes;
}

void FileSchedule::Finished(size_t index, FileResult result)
{
    const std::lock_guard lock(m_mutex);
    m_files[index].result = std::move(result);
    --m_busy;
    // Counts for a routine that ended without asking to write; otherwise the earlier decision
    // stands.
    Decide(index, Decision::GoesOn);
    m_changed.notify_all();
}

void FileSchedule::Decide(size_t index, Decision decision)
{
    FileState& file = m_files[index];
    if (file.decision != Decision::Open)
        return;
    file.decision = decision;
    if (decision == Decision::EndsBatch)
        m_endedAt = std::min(m_endedAt, index);
    // Files may be decided out of order. With the prefix at 1 and files 2 and 3 decided, deciding
    // file 1 moves it to 4.
    while (m_decidedPrefix < m_files.size() && m_files[m_decidedPrefix].decision != Decision::Open)
        ++m_decidedPrefix;
}

} // namespace heslovna::batch
