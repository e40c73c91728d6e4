#include "BatchRunner.h"

#include "FileSchedule.h"
#include "OutputNaming.h"
#include "SameOutput.h"
#include "SignedDocumentPolicy.h"
#include "TurnOrder.h"
#include "WorkerLimit.h"
#include "writing/StaleTemporarySweep.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace heslovna::batch {

namespace {

// How long the batch's thread waits for a worker before the front end gets
// its turn (the window handles its events then).
constexpr std::chrono::milliseconds kWaitInterval(25);

// A worker's answer to the per-file routine about writing its file.
class WriteGate : public SignedDocumentPolicy
{
public:
    WriteGate(FileSchedule& schedule, size_t index)
        : m_schedule(schedule), m_index(index)
    {
    }
    // Both virtuals lead to the schedule: the base MayWrite() would let an unsigned file through
    // at once, without waiting for the earlier ones.
    bool MayRewrite(const std::filesystem::path& input) override { return MayWrite(input, true); }
    bool MayWrite(const std::filesystem::path&, bool isSigned) override
    {
        return m_schedule.MayWrite(m_index, isSigned);
    }

private:
    FileSchedule& m_schedule;
    size_t m_index;
};

FileResult RunRoutine(const FileRoutine& routine, const BatchFile& file)
{
    try {
        return routine(file);
    } catch (...) {
        // The routines handle their own errors; this keeps the batch going
        // whatever slips through.
        return Failure::NotSaved;
    }
}

void Work(FileSchedule& schedule, const std::vector<BatchFile>& files, const FileRoutine& routine)
{
    while (const std::optional<size_t> index = schedule.NextFile()) {
        // The gate is bound to one index, so each file gets its own, installed for this thread
        // until the end of the loop body.
        WriteGate gate(schedule, *index);
        const ScopedSignedDocumentPolicy waitingForTurn(gate);
        // Every index taken from NextFile() must reach Finished(), or the busy count never falls
        // to zero and WaitUntilIdle() does not end. RunRoutine() therefore turns exceptions into a
        // result.
        schedule.Finished(*index, RunRoutine(routine, files[*index]));
    }
}

// The workers, for the lifetime of a batch; they leave once the schedule
// is closed.
class Workers
{
public:
    Workers(unsigned count, FileSchedule& schedule, const std::vector<BatchFile>& files, const FileRoutine& routine)
        : m_schedule(schedule)
    {
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back(Work, std::ref(schedule), std::cref(files), std::cref(routine));
    }
    ~Workers()
    {
        // Closing comes before joining: a worker blocked in NextFile() or MayWrite() may have
        // nothing else to wake it.
        m_schedule.Close();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

private:
    FileSchedule& m_schedule;
    std::vector<std::thread> m_threads;
};

class Batch
{
public:
    Batch(const BatchRequest& request, const FileRoutine& routine, BatchFrontEnd& frontEnd)
        : m_request(request), m_frontEnd(frontEnd), m_schedule(request.files.size()),
          m_waitsTurn(FilesThatWaitTheirTurn(request.files)),
          m_sameOutputAs(EarlierFilesWithTheSameOutput(request.files)), m_settled(request.files.size()),
          m_workerCount(std::clamp<unsigned>(WorkersWithinLimits(request.workers), 1,
                                             static_cast<unsigned>(request.files.size()))),
          m_workers(m_workerCount, m_schedule, request.files, routine)
    {
    }

    BatchEnd Run();

private:
    enum class TakeUp { Taken, WaitsTurn, EndsBatch };

    TakeUp TakeUpFile(size_t index, bool inTurn);
    void Settle(size_t index, const FileOutcome& outcome, bool endsBatch = false);
    void HandOutAhead();
    // The outcome of a file taken up, once it has one; answers its worker's
    // question on the way. Sets `endsBatch` after a Cancel.
    FileOutcome OutcomeOf(size_t index, bool& endsBatch);
    void WaitUntilIdle();

    const BatchRequest& m_request;
    BatchFrontEnd& m_frontEnd;
    FileSchedule m_schedule;
    const std::vector<bool> m_waitsTurn;
    const std::vector<std::optional<size_t>> m_sameOutputAs;
    // Outcomes decided here, without a worker.
    std::vector<std::optional<FileOutcome>> m_settled;
    // Every file before it is taken up.
    size_t m_next = 0;
    unsigned m_workerCount;
    // Declared last, so the threads start once the members they use exist and are joined before
    // those are destroyed.
    Workers m_workers;
};

// m_next is never below `index` at the top of the loop. If HandOutAhead() moved it to 3 during
// file 0, files 1 and 2 are only announced as taken up, and file 3 is the next to go through
// TakeUpFile() here. A stop request is looked at only for a file not yet taken up; those handed
// out early still run to their end and are reported.
BatchEnd Batch::Run()
{
    BatchEnd end;
    const size_t count = m_request.files.size();
    for (size_t index = 0; index < count; ++index) {
        m_frontEnd.Reached(index);
        if (m_next == index) {
            if (m_frontEnd.StopRequested()) {
                end.stopped = true;
                m_schedule.EndBatchAt(index);
                break;
            }
            m_frontEnd.TakenUp(index);
            const TakeUp takeUp = TakeUpFile(index, true);
            ++m_next;
            if (takeUp == TakeUp::EndsBatch) {
                // TakeUpFile() settles the file before it returns EndsBatch, so the outcome is
                // there.
                m_frontEnd.Report(index, *m_settled[index]);
                break;
            }
        } else {
            m_frontEnd.TakenUp(index);
        }
        HandOutAhead();
        bool endsBatch = false;
        const FileOutcome outcome = OutcomeOf(index, endsBatch);
        if (outcome.kind == FileOutcome::Kind::RoutineRan && outcome.result.IsWritten())
            ++end.written;
        m_frontEnd.Report(index, outcome);
        if (endsBatch)
            break;
    }
    WaitUntilIdle();
    return end;
}

Batch::TakeUp Batch::TakeUpFile(size_t index, bool inTurn)
{
    const BatchFile& file = m_request.files[index];
    const ExistingOutput existing = m_request.existingOutput;
    if (!inTurn && (m_waitsTurn[index] || m_sameOutputAs[index] ||
                    (existing == ExistingOutput::Ask && PresenceAt(file.output) == OutputPresence::Replaceable)))
        return TakeUp::WaitsTurn;
    if (m_frontEnd.RefusesInput(index)) {
        Settle(index, {FileOutcome::Kind::InputRefused, FileResult::Written()});
        return TakeUp::Taken;
    }
    const std::optional<size_t> earlier = m_sameOutputAs[index];
    if (earlier && existing != ExistingOutput::Ask) {
        Settle(index, {FileOutcome::Kind::SameOutput, FileResult::Written(), *earlier});
        return TakeUp::Taken;
    }
    if (existing != ExistingOutput::Replace && PresenceAt(file.output) == OutputPresence::Replaceable) {
        if (existing == ExistingOutput::Keep) {
            Settle(index, {FileOutcome::Kind::OutputKept, FileResult::Written()});
            return TakeUp::Taken;
        }
        const Answer answer = m_frontEnd.AskOverwrite(index);
        if (answer != Answer::Yes) {
            Settle(index, {FileOutcome::Kind::OverwriteDeclined, FileResult::Written()}, answer == Answer::Cancel);
            return answer == Answer::Cancel ? TakeUp::EndsBatch : TakeUp::Taken;
        }
    }
    m_schedule.HandOut(index);
    return TakeUp::Taken;
}

void Batch::Settle(size_t index, const FileOutcome& outcome, bool endsBatch)
{
    m_settled[index] = outcome;
    m_schedule.Settle(index, endsBatch);
}

void Batch::HandOutAhead()
{
    // Settled files do not count as busy, so the loop moves on past them until each worker has a
    // file. It stops at the first file that must wait instead of skipping it, which keeps every
    // file before m_next taken up.
    while (m_next < m_request.files.size() && m_schedule.Busy() < m_workerCount && !m_frontEnd.StopRequested()) {
        if (TakeUpFile(m_next, false) == TakeUp::WaitsTurn)
            return;
        ++m_next;
    }
}

FileOutcome Batch::OutcomeOf(size_t index, bool& endsBatch)
{
    if (m_settled[index])
        return *m_settled[index];
    for (;;) {
        const FileSchedule::Status status = m_schedule.Await(index, kWaitInterval);
        if (status.result)
            return FileOutcome{FileOutcome::Kind::RoutineRan, *status.result};
        if (status.asking) {
            const Answer answer = m_frontEnd.AskAboutSignedDocument(index);
            endsBatch = answer == Answer::Cancel;
            // Once answered, the file no longer shows as asking, so the next rounds wait for the
            // routine's result.
            m_schedule.Answer(index, answer);
            continue;
        }
        m_frontEnd.WhileWaiting();
        // A worker may have finished a later file during the wait; it gets new work while this
        // file is still running.
        HandOutAhead();
    }
}

void Batch::WaitUntilIdle()
{
    // Files handed out after the one that ended the batch are turned away
    // before they are written.
    while (!m_schedule.AwaitIdle(kWaitInterval))
        m_frontEnd.WhileWaiting();
}

} // namespace

BatchEnd RunBatch(const BatchRequest& request, const FileRoutine& routine, BatchFrontEnd& frontEnd)
{
    if (request.files.empty())
        return BatchEnd{};
    const SweepEachFolderOnce sweepOnce;
    Batch batch(request, routine, frontEnd);
    return batch.Run();
}

unsigned AllCores()
{
    // hardware_concurrency() may return 0 when the number is not known.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace heslovna::batch
