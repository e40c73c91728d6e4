// The Windows half of the output file: a temporary file that disappears with
// the process, a move that never replaces what was not agreed, and a target
// held open by another program that makes the save fail with nothing lost.
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "Messages.h"
#include "TestSupport.h"
#include "writing/SafeOutputFile.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace heslovna;

using namespace testing_support;

namespace {

class SafeOutputFileWindowsTest : public ::testing::Test
{
protected:
    void Write(const OutputFileRequest& request, const std::string& content, bool commit)
    {
        SafeOutputFile file(request);
        file.Stream() << content;
        file.Finish();
        EXPECT_EQ(ReadFile(file.ReadBackPath()), content);
        if (commit)
            file.Commit();
    }

    // A handle like a PDF reader's: reading, shared for reading only.
    HANDLE OpenLikeAReader(const fs::path& path)
    {
        return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    TempDir m_dir;
};

TEST_F(SafeOutputFileWindowsTest, CommitPutsTheContentInPlaceAndNothingElse)
{
    Write({m_dir / "vystup.pdf", {}, false}, "obsah", true);
    EXPECT_EQ(ReadFile(m_dir / "vystup.pdf"), "obsah");
    EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"vystup.pdf"});
}

TEST_F(SafeOutputFileWindowsTest, WithoutCommitNothingStays)
{
    Write({m_dir / "vystup.pdf", {}, false}, "obsah", false);
    {
        SafeOutputFile unfinished({m_dir / "vystup.pdf", {}, false});
        unfinished.Stream() << "rozepsáno";
    }
    EXPECT_TRUE(m_dir.Entries().empty());
}

TEST_F(SafeOutputFileWindowsTest, TemporaryFileGoesWithAProcessThatDies)
{
    const fs::path target = m_dir / "vystup.pdf";
    EXPECT_EXIT(
        {
            SafeOutputFile file({target, {}, false});
            file.Stream() << std::string(200000, 'x');
            file.Stream().flush();
            TerminateProcess(GetCurrentProcess(), 7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_TRUE(m_dir.Entries().empty());
}

TEST_F(SafeOutputFileWindowsTest, FileThatAppearedMeanwhileIsKeptUnlessReplacingWasAgreed)
{
    const fs::path target = m_dir / "vystup.pdf";
    {
        SafeOutputFile file({target, {}, false});
        file.Stream() << "nový";
        file.Finish();
        WriteFile(target, "mezitím");
        try {
            file.Commit();
            ADD_FAILURE() << "replaced a file nobody agreed to replace";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::file_exists);
        }
    }
    EXPECT_EQ(ReadFile(target), "mezitím");
    EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"vystup.pdf"});

    Write({target, {}, true}, "nový", true);
    EXPECT_EQ(ReadFile(target), "nový");
    EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"vystup.pdf"});
}

TEST_F(SafeOutputFileWindowsTest, TargetHeldOpenByAReaderFailsWithNothingLost)
{
    const fs::path target = m_dir / "vystup.pdf";
    WriteFile(target, "původní");
    const HANDLE reader = OpenLikeAReader(target);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    {
        SafeOutputFile file({target, {}, true});
        file.Stream() << "nový";
        file.Finish();
        EXPECT_THROW(file.Commit(), std::system_error);
    }
    CloseHandle(reader);
    EXPECT_EQ(ReadFile(target), "původní");
    EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"vystup.pdf"});
}

TEST_F(SafeOutputFileWindowsTest, RoutineReportsAHeldOutputAsNotSaved)
{
    WriteSamplePdf(m_dir / "smlouva.pdf");
    WriteFile(m_dir / "smlouva_enc.pdf", "otevřeno v prohlížeči");
    const HANDLE reader = OpenLikeAReader(m_dir / "smlouva_enc.pdf");
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    MessageRecorder recorder;
    {
        const ScopedMessageReporter reporting(recorder);
        g_lastFileFailed = 0;
        EncryptPdf(m_dir / "smlouva.pdf", m_dir / "smlouva_enc.pdf", "heslo", "heslo",
                   PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV3, 0);
    }
    CloseHandle(reader);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].first, messages::kSaveFailed);
    EXPECT_EQ(recorder.messages[0].second, messages::kErrorCaption);
    EXPECT_EQ(g_lastFileFailed, 1);
    EXPECT_EQ(ReadFile(m_dir / "smlouva_enc.pdf"), "otevřeno v prohlížeči");
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"smlouva.pdf", "smlouva_enc.pdf"}));
}

} // namespace
