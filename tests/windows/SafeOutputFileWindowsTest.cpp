// The Windows half of the output file: a temporary file private to its owner
// that disappears with the process, or with the next run once nobody holds
// it; a rename that never replaces what was not agreed; the input's access
// rules on the finished file; and a target held open by another program that
// makes the save fail with nothing lost.
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "Messages.h"
#include "TestSupport.h"
#include "writing/SafeOutputFile.h"

#include <gtest/gtest.h>

#include <iostream>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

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

    // Death tests run their statement in a new process of the test program,
    // with a fixture of its own: the folder is handed down to it.
    fs::path FolderSharedWithDeathTest()
    {
        wchar_t inherited[4096];
        if (GetEnvironmentVariableW(kSharedFolder, inherited, 4096) > 0)
            return inherited;
        SetEnvironmentVariableW(kSharedFolder, m_dir.Path().c_str());
        return m_dir.Path();
    }

    void TearDown() override { SetEnvironmentVariableW(kSharedFolder, nullptr); }

    static constexpr const wchar_t* kSharedFolder = L"HESLOVNA_DEATH_TEST_FOLDER";

    // The one temporary file in the folder.
    fs::path Temporary() const
    {
        for (const std::string& name : m_dir.Entries())
            if (name.rfind(".heslovna-", 0) == 0)
                return m_dir / name;
        return {};
    }

    TempDir m_dir;
};

// The access rules of a file as text ("D:P(A;;FA;;;S-1-5-...)").
std::string AccessRulesOf(const fs::path& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return "unreadable";
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                         &text, nullptr);
    const std::string rules = text ? fs::path(text).u8string() : "none";
    LocalFree(text);
    LocalFree(descriptor);
    return rules;
}

std::string CurrentUserSid()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    unsigned char buffer[256];
    DWORD size = sizeof buffer;
    GetTokenInformation(token, TokenUser, buffer, size, &size);
    CloseHandle(token);
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    const std::string sid = fs::path(text).u8string();
    LocalFree(text);
    return sid;
}

TEST_F(SafeOutputFileWindowsTest, WhileWrittenOnlyItsOwnerCanOpenItAndNobodyCanShareIt)
{
    SafeOutputFile file({m_dir / "vystup.pdf", {}, false});
    file.Stream() << "rozepsaný prostý text";
    file.Stream().flush();
    const fs::path temporary = Temporary();
    ASSERT_FALSE(temporary.empty());
    // Wine reports rules made up from the Unix mode (the system's entry
    // included): what counts is that the user is in and no group is.
    const std::string rules = AccessRulesOf(temporary);
    EXPECT_NE(rules.find(";;;" + CurrentUserSid() + ")"), std::string::npos) << rules;
    for (const char* group : {"WD", "BU", "AU", "IU", "BG"})
        EXPECT_EQ(rules.find(std::string(";;;") + group + ")"), std::string::npos) << rules;
    const HANDLE other = CreateFileW(temporary.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                     FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "read while being written";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
}

// Killed after the data is on disk, while it is read back: the file stays
// (private), and the next save into that folder deletes it, but never the
// file of a save that is still going on.
TEST_F(SafeOutputFileWindowsTest, KilledDuringTheReadBackLeavesNothingAfterTheNextRun)
{
    const fs::path folder = FolderSharedWithDeathTest();
    EXPECT_EXIT(
        {
            SafeOutputFile file({folder / "vystup.pdf", {}, false});
            file.Stream() << std::string(200000, 'x');
            file.Finish();
            TerminateProcess(GetCurrentProcess(), 7);
        },
        ::testing::ExitedWithCode(7), "");
    // Where the system deleted it already, the cleaning has nothing to do.
    const fs::path leftover = Temporary();
    std::cout << "after the kill: " << (leftover.empty() ? "nothing" : leftover.filename().u8string()) << "\n";

    SafeOutputFile running({m_dir / "jiny.pdf", {}, false});
    running.Stream() << "ještě se čte";
    running.Finish();
    Write({m_dir / "dalsi.pdf", {}, false}, "další", true);
    ASSERT_EQ(m_dir.Entries().size(), 2u);
    EXPECT_EQ(m_dir.Entries()[1], "dalsi.pdf");
    EXPECT_EQ(ReadFile(running.ReadBackPath()), "ještě se čte");
    if (!leftover.empty()) {
        EXPECT_FALSE(fs::exists(leftover));
    }
}

TEST_F(SafeOutputFileWindowsTest, FinishedFileGetsTheInputsAccessRules)
{
    const fs::path input = m_dir / "vstup.pdf";
    WriteFile(input, "vstup");
    const std::string rules = "D:P(A;;FA;;;" + CurrentUserSid() + ")(A;;FR;;;BU)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(fs::path(rules).c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
    ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(input.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, acl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(descriptor);

    Write({m_dir / "vystup.pdf", input, false}, "obsah", true);
    EXPECT_EQ(AccessRulesOf(m_dir / "vystup.pdf"), AccessRulesOf(input));
}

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
    const fs::path target = FolderSharedWithDeathTest() / "vystup.pdf";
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
