// The batch runner with a stand-in routine: whatever the number of workers
// and however long each file takes, the front end sees the same calls in
// the same order, all on its own thread, and the files written are those
// of a batch done one file at a time.
#include "batch/BatchRunner.h"
#include "PasswordPolicy.h"
#include "ProtectFile.h"
#include "RemoveProtection.h"
#include "batch/SameOutput.h"
#include "SignedDocumentPolicy.h"
#include "TestSupport.h"
#include "writing/SafeOutputFilePlatform.h"
#include "writing/StaleTemporarySweep.h"
#include "writing/TemporaryName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace heslovna;
using namespace heslovna::batch;
using namespace testing_support;

namespace {

struct FakeFile
{
    const char* name;
    int milliseconds = 1; // how long the routine takes
    bool outputExists = false;
    bool isSigned = false;
    bool fails = false;
    bool holdsUntilStop = false; // ends only once Storno was requested
};

// Set once the front end requests Storno; shared by the copies of the
// front end and the routine.
using StopSeen = std::shared_ptr<std::atomic<bool>>;

// Writes "copy" to the output, or fails, after the file's time; asks the
// installed policy before writing, as the real routines do.
class FakeRoutine
{
public:
    FakeRoutine(const TempDir& dir, const std::vector<FakeFile>& files, StopSeen stopSeen)
        : m_files(files), m_stopSeen(std::move(stopSeen))
    {
        for (size_t i = 0; i < files.size(); ++i)
            m_indexOf[dir / files[i].name] = i;
    }

    FileResult operator()(const BatchFile& file)
    {
        const size_t index = m_indexOf.at(file.input);
        const FakeFile& fake = m_files[index];
        Log("start", index);
        std::this_thread::sleep_for(std::chrono::milliseconds(fake.milliseconds));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fake.holdsUntilStop && !*m_stopSeen && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool mayWrite = !fake.fails && MayWriteCopy(file.input, fake.isSigned);
        if (mayWrite) {
            WriteFile(file.output, "copy");
            const std::lock_guard lock(m_mutex);
            written.insert(index);
        }
        Log("end", index);
        if (fake.fails)
            return Failure::Unreadable;
        return mayWrite ? FileResult::Written() : FileResult(Failure::SignedDocumentDeclined);
    }

    std::vector<std::string> events;
    std::set<size_t> written;
    size_t peak = 0;

private:
    void Log(const char* what, size_t index)
    {
        const std::lock_guard lock(m_mutex);
        events.push_back(std::string(what) + " " + std::to_string(index));
        m_running += what == std::string("start") ? 1 : -1;
        peak = std::max(peak, m_running);
    }

    const std::vector<FakeFile>& m_files;
    std::map<std::filesystem::path, size_t> m_indexOf;
    StopSeen m_stopSeen;
    std::mutex m_mutex;
    size_t m_running = 0;
};

class RecordingFrontEnd : public BatchFrontEnd
{
public:
    std::map<size_t, Answer> overwriteAnswers;
    std::map<size_t, Answer> signedAnswers;
    size_t stopWhenReaching = SIZE_MAX;
    std::vector<std::string> calls;
    bool calledFromAnotherThread = false;
    StopSeen stopSeen = std::make_shared<std::atomic<bool>>(false);

    void Reached(size_t index) override
    {
        Log("reached", index);
        m_stop = m_stop || index == stopWhenReaching;
        if (m_stop)
            *stopSeen = true;
    }
    void TakenUp(size_t index) override { Log("taken up", index); }
    Answer AskOverwrite(size_t index) override
    {
        Log("overwrite?", index);
        return overwriteAnswers.at(index);
    }
    Answer AskAboutSignedDocument(size_t index) override
    {
        Log("signed?", index);
        return signedAnswers.at(index);
    }
    void Report(size_t index, const FileOutcome& outcome) override
    {
        static const char* const kinds[] = {"ran", "input refused", "output kept", "overwrite declined",
                                            "same output"};
        std::string report = std::string("report ") + kinds[static_cast<int>(outcome.kind)];
        if (outcome.kind == FileOutcome::Kind::RoutineRan)
            report += outcome.result.IsWritten() ? " written" : " failed";
        if (outcome.kind == FileOutcome::Kind::SameOutput)
            report += " as " + std::to_string(outcome.earlierFile);
        Log(report.c_str(), index);
    }
    bool StopRequested() override { return m_stop; }

private:
    void Log(const char* what, size_t index)
    {
        calledFromAnotherThread = calledFromAnotherThread || std::this_thread::get_id() != m_thread;
        calls.push_back(std::string(what) + " " + std::to_string(index));
    }

    std::thread::id m_thread = std::this_thread::get_id();
    bool m_stop = false;
};

struct BatchRun
{
    std::vector<std::string> calls;
    std::set<size_t> written;
    BatchEnd end;
};

class BatchRunnerTest : public ::testing::Test
{
protected:
    // Runs `files` (outputs named NAME_enc.pdf) with `workers`.
    BatchRun Run(const std::vector<FakeFile>& files, unsigned workers, RecordingFrontEnd frontEnd,
                 ExistingOutput existing = ExistingOutput::Ask)
    {
        TempDir dir;
        BatchRequest request;
        for (const FakeFile& file : files) {
            const std::string name = file.name;
            const fs::path output = dir / (name.substr(0, name.rfind('.')) + "_enc.pdf");
            if (file.outputExists)
                WriteFile(output, "older");
            request.files.push_back({dir / name, output});
        }
        request.workers = workers;
        request.existingOutput = existing;
        frontEnd.stopSeen = std::make_shared<std::atomic<bool>>(false);
        FakeRoutine routine(dir, files, frontEnd.stopSeen);
        const BatchEnd end = RunBatch(request, std::ref(routine), frontEnd);
        EXPECT_FALSE(frontEnd.calledFromAnotherThread);
        EXPECT_LE(routine.peak, workers);
        m_lastRoutine = routine.events;
        m_lastPeak = routine.peak;
        return BatchRun{frontEnd.calls, routine.written, end};
    }

    // Runs the batch one file at a time and with several workers; both
    // must give the same calls and written files.
    BatchRun RunSeriallyAndInParallel(const std::vector<FakeFile>& files, const RecordingFrontEnd& frontEnd)
    {
        const BatchRun serial = Run(files, 1, frontEnd);
        for (const unsigned workers : {2u, 3u, 8u}) {
            const BatchRun parallel = Run(files, workers, frontEnd);
            EXPECT_EQ(parallel.calls, serial.calls) << workers << " workers";
            EXPECT_EQ(parallel.written, serial.written) << workers << " workers";
            EXPECT_EQ(parallel.end.stopped, serial.end.stopped) << workers << " workers";
            EXPECT_EQ(parallel.end.written, serial.end.written) << workers << " workers";
        }
        return serial;
    }

    std::vector<std::string> m_lastRoutine;
    size_t m_lastPeak = 0;
};

// The first file is the slowest: the later ones finish before it, and are
// still reported after it.
std::vector<FakeFile> MixedBatch()
{
    return {{"slow.pdf", 60},
            {"b.pdf", 1, true},          // replaced after Yes
            {"c.pdf", 5, false, false, true}, // fails
            {"d.pdf", 1, false, true},   // signed, Yes
            {"e.pdf", 20},
            {"f.pdf", 1, true},          // kept after No
            {"g.pdf", 1, false, true},   // signed, No
            {"h.pdf", 3},
            {"i.pdf", 1}};
}

TEST_F(BatchRunnerTest, SameCallsInTheSameOrderWhateverTheWorkers)
{
    RecordingFrontEnd frontEnd;
    frontEnd.overwriteAnswers = {{1, Answer::Yes}, {5, Answer::No}};
    frontEnd.signedAnswers = {{3, Answer::Yes}, {6, Answer::No}};
    const BatchRun run = RunSeriallyAndInParallel(MixedBatch(), frontEnd);
    EXPECT_EQ(run.calls, (std::vector<std::string>{
                             "reached 0", "taken up 0", "report ran written 0",
                             "reached 1", "taken up 1", "overwrite? 1", "report ran written 1",
                             "reached 2", "taken up 2", "report ran failed 2",
                             "reached 3", "taken up 3", "signed? 3", "report ran written 3",
                             "reached 4", "taken up 4", "report ran written 4",
                             "reached 5", "taken up 5", "overwrite? 5", "report overwrite declined 5",
                             "reached 6", "taken up 6", "signed? 6", "report ran failed 6",
                             "reached 7", "taken up 7", "report ran written 7",
                             "reached 8", "taken up 8", "report ran written 8"}));
    EXPECT_EQ(run.written, (std::set<size_t>{0, 1, 3, 4, 7, 8}));
    EXPECT_EQ(run.end.written, 6u);
    EXPECT_FALSE(run.end.stopped);

    Run(MixedBatch(), 3, frontEnd);
    EXPECT_GE(m_lastPeak, 2u) << "files after the slow one ran beside it";
}

TEST_F(BatchRunnerTest, CancelAtAQuestionWritesNothingAfterIt)
{
    std::vector<FakeFile> files = {{"a.pdf", 40}, {"b.pdf"}, {"c.pdf"}, {"d.pdf"}, {"e.pdf"}, {"f.pdf"}};
    RecordingFrontEnd atOverwrite;
    files[2].outputExists = true;
    atOverwrite.overwriteAnswers = {{2, Answer::Cancel}};
    const BatchRun overwrite = RunSeriallyAndInParallel(files, atOverwrite);
    EXPECT_EQ(overwrite.calls.back(), "report overwrite declined 2");
    EXPECT_EQ(overwrite.written, (std::set<size_t>{0, 1}));

    // Files after a signed one may be opened meanwhile, but not written.
    files[2].outputExists = false;
    files[2].isSigned = true;
    RecordingFrontEnd atSigned;
    atSigned.signedAnswers = {{2, Answer::Cancel}};
    const BatchRun signedFile = RunSeriallyAndInParallel(files, atSigned);
    EXPECT_EQ(signedFile.calls.back(), "report ran failed 2");
    EXPECT_EQ(signedFile.written, (std::set<size_t>{0, 1}));
    EXPECT_FALSE(signedFile.end.stopped);
}

// Storno stops handing out files; those already handed out finish and are
// reported, so what is written is always the batch's beginning. The files
// after the first end only after Storno, however the threads are scheduled.
TEST_F(BatchRunnerTest, StopLetsFilesHandedOutFinish)
{
    std::vector<FakeFile> files = {{"a.pdf", 30}, {"b.pdf", 30}, {"c.pdf", 30}, {"d.pdf", 30}, {"e.pdf", 30}};
    for (size_t i = 1; i < files.size(); ++i)
        files[i].holdsUntilStop = true;
    for (const unsigned workers : {1u, 2u, 4u, 8u}) {
        RecordingFrontEnd frontEnd;
        frontEnd.stopWhenReaching = 1;
        const BatchRun run = Run(files, workers, frontEnd);
        const size_t handedOut = std::min<size_t>(workers, files.size());
        std::set<size_t> prefix;
        for (size_t i = 0; i < handedOut; ++i)
            prefix.insert(i);
        EXPECT_EQ(run.written, prefix) << workers << " workers";
        EXPECT_EQ(run.end.written, handedOut) << workers << " workers";
        EXPECT_EQ(run.end.stopped, handedOut < files.size()) << workers << " workers";
        EXPECT_EQ(run.calls.back(), handedOut < files.size() ? "reached " + std::to_string(handedOut)
                                                             : "report ran written 4")
            << workers << " workers";
    }
}

// A file that shares its output with an earlier one, or reads what an
// earlier one writes, starts only once that one has ended.
TEST_F(BatchRunnerTest, FilesTouchingAnEarlierFilesNamesWaitForIt)
{
    const std::vector<FakeFile> files = {{"a.pdf", 30}, {"x.pdf", 30}, {"a.txt"}, {"x_enc.pdf"}};
    RecordingFrontEnd frontEnd;
    Run(files, 4, frontEnd, ExistingOutput::Replace);
    // Whether `later` started only after `earlier` ended.
    const auto startedAfterEnd = [this](size_t later, size_t earlier) {
        const auto end = std::find(m_lastRoutine.begin(), m_lastRoutine.end(), "end " + std::to_string(earlier));
        const auto start = std::find(m_lastRoutine.begin(), m_lastRoutine.end(), "start " + std::to_string(later));
        return end < start;
    };
    EXPECT_FALSE(startedAfterEnd(1, 0)) << "x.pdf beside a.pdf";
    EXPECT_TRUE(startedAfterEnd(2, 0)) << "a.txt after a.pdf";
    EXPECT_TRUE(startedAfterEnd(3, 1)) << "x_enc.pdf after x.pdf";
}

TEST_F(BatchRunnerTest, OutputsThereAreKeptOrReplacedWithoutAQuestion)
{
    const std::vector<FakeFile> files = {{"a.pdf", 20}, {"b.pdf", 1, true}, {"c.pdf"}};
    RecordingFrontEnd frontEnd; // any question would throw: no answers
    const BatchRun kept = Run(files, 3, frontEnd, ExistingOutput::Keep);
    EXPECT_EQ(kept.calls[5], "report output kept 1");
    EXPECT_EQ(kept.written, (std::set<size_t>{0, 2}));
    const BatchRun replaced = Run(files, 3, frontEnd, ExistingOutput::Replace);
    EXPECT_EQ(replaced.written, (std::set<size_t>{0, 1, 2}));
}

// Outputs of one batch that name the same file, in a folder that tells
// case apart (as the test's folder does); each later one names the first.
TEST(SameOutputTest, LaterFilesWithAnEarlierFilesOutputAreFound)
{
    TempDir dir;
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir / "sub", dir / "link");
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // input, output (under dir)
        std::vector<std::optional<size_t>> expected;
    };
    const std::vector<Case> cases = {
        {"different outputs", {{"a.pdf", "a_enc.pdf"}, {"b.pdf", "b_enc.pdf"}}, {std::nullopt, std::nullopt}},
        {"extension in another case", {{"a.pdf", "a_enc.pdf"}, {"a.PDF", "a_enc.pdf"}}, {std::nullopt, 0}},
        {"no extension", {{"a", "a_enc.pdf"}, {"a.pdf", "a_enc.pdf"}, {"a.txt", "a_enc.pdf"}}, {std::nullopt, 0, 0}},
        {"names in another case stay apart here",
         {{"A.pdf", "A_enc.pdf"}, {"a.pdf", "a_enc.pdf"}}, {std::nullopt, std::nullopt}},
        {"the same folder by another name",
         {{"sub/a.pdf", "sub/a_enc.pdf"}, {"link/a.pdf", "link/a_enc.pdf"}, {"sub/../sub/a.pdf", "sub/a_enc.pdf"}},
         {std::nullopt, 0, 0}},
        {"same name in other folders", {{"a.pdf", "a_enc.pdf"}, {"sub/a.pdf", "sub/a_enc.pdf"}}, {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        std::vector<BatchFile> files;
        for (const auto& [input, output] : c.files) {
            WriteFile(dir / input, "%PDF-1.4");
            files.push_back({dir / input, dir / output});
        }
        EXPECT_EQ(EarlierFilesWithTheSameOutput(files), c.expected) << c.what;
    }
}

TEST(SameOutputTest, CaseIsFoldedForTheLettersOfEuropeanAlphabets)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ABC_enc.pdf", "abc_enc.pdf"},
        {"SMLOUVA Č. 5 ŘÍJEN ŽŮŽO_enc.pdf", "smlouva č. 5 říjen žůžo_enc.pdf"},
        {"ÄÖÜ ÉÈ Ÿ Ł Ő", "äöü éè ÿ ł ő"},
        {"ΑΒΓ ДЖЯ ЁЂ", "αβγ джя ёђ"},
        {"× ß ı 日本", "× ß ı 日本"},
        {"\xC3", "\xC3"}, // cut off: left as it is
    };
    for (const auto& [name, folded] : cases) {
        EXPECT_EQ(FoldedCase(name), folded) << name;
        EXPECT_EQ(FoldedCase(folded), folded) << folded;
    }
}

// Without a question to ask (--force, or outputs kept): the later file is
// refused and the first one's copy stays. With the question, the later
// file waits for the earlier one and meets it.
TEST_F(BatchRunnerTest, AFileWithAnEarlierFilesOutputIsRefusedOrAsked)
{
    TempDir dir;
    BatchRequest request;
    const std::vector<std::string> names = {"a.pdf", "b.pdf", "a.PDF", "a"};
    for (const std::string& name : names)
        request.files.push_back({dir / name, dir / (name.substr(0, name.find('.')) + "_enc.pdf")});
    for (const ExistingOutput existing : {ExistingOutput::Replace, ExistingOutput::Keep, ExistingOutput::Ask}) {
        for (const unsigned workers : {1u, 4u}) {
            const std::string what = std::to_string(static_cast<int>(existing)) + ", " + std::to_string(workers);
            fs::remove(dir / "a_enc.pdf");
            fs::remove(dir / "b_enc.pdf");
            request.workers = workers;
            request.existingOutput = existing;
            std::vector<std::string> writers;
            std::mutex mutex;
            RecordingFrontEnd frontEnd;
            frontEnd.overwriteAnswers = {{2, Answer::No}, {3, Answer::No}};
            const BatchEnd end = RunBatch(
                request,
                [&](const BatchFile& file) {
                    WriteFile(file.output, file.input.filename().string());
                    const std::lock_guard lock(mutex);
                    writers.push_back(file.input.filename().string());
                    return FileResult::Written();
                },
                frontEnd);
            EXPECT_EQ(end.written, 2u) << what;
            EXPECT_EQ(ReadFile(dir / "a_enc.pdf"), "a.pdf") << what;
            EXPECT_EQ(writers.size(), 2u) << what;
            const std::vector<std::string> refused = {"report same output as 0 2", "report same output as 0 3"};
            const std::vector<std::string> asked = {"overwrite? 2", "report overwrite declined 2", "overwrite? 3",
                                                    "report overwrite declined 3"};
            for (const std::string& call : existing == ExistingOutput::Ask ? asked : refused)
                EXPECT_EQ(std::count(frontEnd.calls.begin(), frontEnd.calls.end(), call), 1) << what << ": " << call;
        }
    }
}

// Within a batch a folder is searched for leftovers once, by whichever
// writer comes first; outside one at every save, and again by the next batch.
TEST(StaleTemporarySweepTest, OncePerFolderWhileABatchRuns)
{
    EXPECT_TRUE(ClaimSweep("a"));
    EXPECT_TRUE(ClaimSweep("a"));
    {
        const SweepEachFolderOnce batch;
        std::atomic<int> claimed{0};
        std::vector<std::thread> writers;
        for (int i = 0; i < 8; ++i)
            writers.emplace_back([&] { claimed += ClaimSweep("a") ? 1 : 0; });
        for (std::thread& writer : writers)
            writer.join();
        EXPECT_EQ(claimed, 1);
        EXPECT_TRUE(ClaimSweep("b"));
        EXPECT_FALSE(ClaimSweep("b"));
    }
    const SweepEachFolderOnce nextBatch;
    EXPECT_TRUE(ClaimSweep("a"));
}

// The real routines side by side: every copy carries its own document,
// also where the temporary files have names (as on FAT or NTFS), each
// known to the signal handler that removes them.
class ParallelRoutinesTest : public ::testing::TestWithParam<bool>
{
protected:
#ifndef _WIN32 // Windows' temporary files always have names
    void SetUp() override { safe_output_testing::DisableLinuxTemporaryFiles(GetParam()); }
    void TearDown() override { safe_output_testing::DisableLinuxTemporaryFiles(false); }
#endif
};

TEST_P(ParallelRoutinesTest, ProtectAndRemoveProtectionOnFourWorkers)
{
    TempDir dir;
    // Left by a run that was killed: the batch's first save removes it.
    WriteFile(dir / temporary_name::Make(), "stale");
    BatchRequest protecting;
    protecting.workers = 4;
    for (int pages = 1; pages <= 8; ++pages) {
        const fs::path input = dir / ("doc" + std::to_string(pages) + ".pdf");
        WriteSamplePdf(input, SampleOptions{pages * 40, pages % 2 ? "1.4" : "1.7", pages % 3 == 0});
        protecting.files.push_back({input, dir / ("doc" + std::to_string(pages) + "_enc.pdf")});
    }
    WriteSignedPdf(dir / "signed.pdf");
    protecting.files.push_back({dir / "signed.pdf", dir / "signed_enc.pdf"});
    RecordingFrontEnd frontEnd;
    frontEnd.signedAnswers = {{8, Answer::Yes}};
    const ProtectionPassword password("heslíčko", Strength::Aes256);
    const BatchEnd protectedFiles = RunBatch(
        protecting, [&](const BatchFile& file) { return ProtectFile(file.input, file.output, password, password, 0); },
        frontEnd);
    EXPECT_EQ(protectedFiles.written, 9u);

    BatchRequest removing = protecting;
    for (BatchFile& file : removing.files) {
        file.input = file.output;
        file.output.replace_extension().concat("_dec.pdf");
    }
    RecordingFrontEnd removingFrontEnd;
    removingFrontEnd.signedAnswers = {{8, Answer::Yes}};
    const BatchEnd removed = RunBatch(
        removing, [](const BatchFile& file) { return RemoveProtection(file.input, file.output, "heslíčko"); },
        removingFrontEnd);
    EXPECT_EQ(removed.written, 9u);
    for (size_t i = 0; i < protecting.files.size(); ++i) {
        const std::string text = PdfText(protecting.files[i].input);
        EXPECT_EQ(PdfText(protecting.files[i].output, "heslíčko"), text) << protecting.files[i].output;
        EXPECT_EQ(PdfText(removing.files[i].output), text) << removing.files[i].output;
    }
    EXPECT_EQ(dir.Entries().size(), 27u) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, ParallelRoutinesTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Named" : "Unnamed"); });

} // namespace
