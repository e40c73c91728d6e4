// Protecting one document, judged by qpdf, poppler and mupdf.
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "Messages.h"
#include "PasswordPolicy.h"
#include "ProtectFile.h"
#include "RemoveProtection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

using namespace heslovna;

using namespace testing_support;
using PoDoFo::PdfEncrypt;

namespace {

constexpr auto kAes128 = PdfEncrypt::ePdfEncryptAlgorithm_AESV2;
// The cases below expect revision 6 for this value, so the revision written is not left to the
// caller's choice between PoDoFo's AES-256 variants.
constexpr auto kAes256 = PdfEncrypt::ePdfEncryptAlgorithm_AESV3;

// Shared by the plain and the parameterized tests below. The recorder collects messages over the
// whole test and Encrypt does not clear it, so a test that loops has to clear it before each
// ExpectOnlyMessage.
class ProtectDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteSamplePdf(m_dir / "input.pdf", SampleOptions{4, "1.4", true});
        g_lastFileFailed = 0;
    }

    // Runs the routine as a batch does: flag reset first.
    void Encrypt(const fs::path& input, const fs::path& output, const std::string& password,
                 PdfEncrypt::EPdfEncryptAlgorithm algorithm)
    {
        g_lastFileFailed = 0;
        const ScopedMessageReporter reporting(m_recorder);
        EncryptPdf(input, output, password, password, algorithm, 0);
    }

    // A refusal must give exactly one message, with the right caption, and set the flag. The size
    // is asserted first because the lines after it index the first message. A failed assertion
    // leaves only this helper, and the calling test goes on.
    void ExpectOnlyMessage(const char* text, const char* caption)
    {
        ASSERT_EQ(m_recorder.messages.size(), 1u);
        EXPECT_EQ(m_recorder.messages[0].first, text);
        EXPECT_EQ(m_recorder.messages[0].second, caption);
        EXPECT_EQ(g_lastFileFailed, 1);
    }

    TempDir m_dir;
    MessageRecorder m_recorder;
};

// One row of the round trip: what to encrypt with and what qpdf and the file header must then
// show. It hides the program's own Strength inside this namespace, so that one is written
// heslovna::Strength below.
struct Strength
{
    PdfEncrypt::EPdfEncryptAlgorithm algorithm;
    const char* revision;
    const char* header;
    // AES-128 takes printable ASCII only; AES-256 any text.
    const char* password;
    // Nothing granted; revision 6 also sets the deprecated bit 10.
    const char* permissions;
};

// The base fixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ProtectRoundTripTest : public ProtectDocumentTest, public ::testing::WithParamInterface<Strength>
{
};

// Checks the copy with three independent readers: the right password must open it with the same
// content, and near misses must not open it.
TEST_P(ProtectRoundTripTest, OnlyThePasswordOpensAnUnchangedDocument)
{
    const fs::path input = m_dir / "input.pdf";
    const fs::path output = m_dir / "input_enc.pdf";
    // Read before the run, to prove byte for byte that the input was not touched.
    const std::string original = ReadFile(input);
    const std::string password = GetParam().password;
    Encrypt(input, output, password, GetParam().algorithm);
    ASSERT_EQ(g_lastFileFailed, 0);
    EXPECT_TRUE(m_recorder.messages.empty());
    EXPECT_EQ(ReadFile(input), original) << "the chosen file must never change";

    const std::string encryption = QpdfEncryption(output, password);
    EXPECT_NE(encryption.find(GetParam().revision), std::string::npos) << encryption;
    EXPECT_NE(encryption.find(GetParam().permissions), std::string::npos) << encryption; // no permission granted
    EXPECT_NE(encryption.find("modify anything: not allowed"), std::string::npos);
    EXPECT_NE(encryption.find("print low resolution: not allowed"), std::string::npos);
    EXPECT_EQ(ReadFile(output).substr(0, 8), GetParam().header);

    EXPECT_EQ(RunCommand("qpdf --check --password=" + Quote(password) + " " + Quote(output)).exitCode, 0);
    EXPECT_EQ(QpdfPageCount(output, password), 4);
    EXPECT_EQ(PdfText(output, password), PdfText(input));
    // Guards the comparison above: if text extraction failed for both files, two empty results
    // would be equal.
    EXPECT_NE(PdfText(input).find("Strana 4"), std::string::npos);
    EXPECT_EQ(RunCommand("mutool info -p " + Quote(password) + " " + Quote(output)).exitCode, 0);
    EXPECT_EQ(CompareObjects(input, "", output, password), "");
    EXPECT_EQ(VerifyEncryption(output, password, input), "");

    // No password, the first letter in lower case ("tajne-heslo 7") and a space added at the end,
    // which would catch a password that is ignored, folded to one case or trimmed. The dropped
    // first byte is a plain T, so no multi-byte character is cut.
    for (const std::string& wrong : {std::string(), std::string("t") + (password.c_str() + 1), password + " "}) {
        const CommandResult check = RunCommand("qpdf --check --password=" + Quote(wrong) + " " + Quote(output));
        // Looks for qpdf's message and not just a failing exit code, which a damaged file would
        // give as well.
        EXPECT_NE(check.output.find("invalid password"), std::string::npos) << wrong;
        EXPECT_NE(RunCommand("mutool draw -o /dev/null -p " + Quote(wrong) + " " + Quote(output)).exitCode, 0);
    }
}

// The two permission values differ only by bit 10, which is worth 512: -3904 + 512 = -3392.
INSTANTIATE_TEST_SUITE_P(Strengths, ProtectRoundTripTest,
                         ::testing::Values(Strength{kAes128, "R = 4", "%PDF-1.6", "Tajne-heslo 7", "P = -3904"},
                                           Strength{kAes256, "R = 6", "%PDF-1.7", "Tajné-heslo 7", "P = -3392"}));

// A repeated key would mean that the random source starts from the same state in each run, for
// instance from the clock.
TEST_F(ProtectDocumentTest, Aes256KeysAreFreshForEveryFile)
{
    // Same document, same password, same second: the keys must differ.
    std::vector<std::string> keys;
    for (const char* name : {"a_enc.pdf", "b_enc.pdf", "c_enc.pdf"}) {
        Encrypt(m_dir / "input.pdf", m_dir / name, "heslo", kAes256);
        ASSERT_EQ(g_lastFileFailed, 0);
        const std::string shown =
            RunCommand("qpdf --show-encryption-key --show-encryption --password=heslo " + Quote(m_dir / name)).output;
        const size_t at = shown.find("Encryption key = ");
        ASSERT_NE(at, std::string::npos) << shown;
        // Keeps the label and the key up to the end of the line, so that only the key can make the
        // entries differ.
        keys.push_back(shown.substr(at, shown.find('\n', at) - at));
        // 64 hex digits are 32 bytes, a full 256-bit key. A shorter one would still pass the
        // comparisons below.
        EXPECT_EQ(keys.back().size(), std::string("Encryption key = ").size() + 64);
    }
    // All three pairs are compared, so a key that returns after one file is noticed too.
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[1], keys[2]);
    EXPECT_NE(keys[0], keys[2]);
}

struct VersionCase
{
    const char* input;
    PdfEncrypt::EPdfEncryptAlgorithm algorithm;
    const char* header;
};

class ProtectVersionTest : public ProtectDocumentTest, public ::testing::WithParamInterface<VersionCase>
{
};

// The header is the higher of two versions, the input's and the lowest one used for the cipher:
// 1.6 for AES-128 and 1.7 for AES-256.
TEST_P(ProtectVersionTest, HeaderIsNeverLowerThanTheInputOrTheCipherNeeds)
{
    WriteSamplePdf(m_dir / "versioned.pdf", SampleOptions{1, GetParam().input, false});
    Encrypt(m_dir / "versioned.pdf", m_dir / "out.pdf", "heslo", GetParam().algorithm);
    ASSERT_EQ(g_lastFileFailed, 0);
    EXPECT_EQ(ReadFile(m_dir / "out.pdf").substr(0, 8), GetParam().header);
    EXPECT_EQ(RunCommand("qpdf --check --password=heslo " + Quote(m_dir / "out.pdf")).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, ProtectVersionTest,
                         ::testing::Values(VersionCase{"1.3", kAes128, "%PDF-1.6"},
                                           VersionCase{"1.3", kAes256, "%PDF-1.7"},
                                           VersionCase{"1.7", kAes128, "%PDF-1.7"},
                                           VersionCase{"2.0", kAes128, "%PDF-2.0"},
                                           VersionCase{"2.0", kAes256, "%PDF-2.0"}));

// The input needs a password that EncryptPdf is not given, so its content cannot be read. This
// gets its own message, under the caption for notices and not the one for errors.
TEST_F(ProtectDocumentTest, AlreadyProtectedInputIsRefused)
{
    ASSERT_EQ(RunCommand("qpdf --encrypt jiné jiné 256 -- " + Quote(m_dir / "input.pdf") + " " +
                  Quote(m_dir / "locked.pdf")).exitCode, 0);
    Encrypt(m_dir / "locked.pdf", m_dir / "locked_enc.pdf", "heslo", kAes128);
    ExpectOnlyMessage(messages::kAlreadyProtected, messages::kMessageCaption);
    EXPECT_FALSE(fs::exists(m_dir / "locked_enc.pdf"));
}

TEST_F(ProtectDocumentTest, InputOpenWithoutPasswordIsProtectedAnew)
{
    // Restrictions only (empty user password): it opens, so it is protected like any other.
    ASSERT_EQ(RunCommand("qpdf --encrypt '' vlastnik 256 --print=none -- " + Quote(m_dir / "input.pdf") + " " +
                  Quote(m_dir / "restricted.pdf")).exitCode, 0);
    Encrypt(m_dir / "restricted.pdf", m_dir / "restricted_enc.pdf", "heslo", kAes128);
    ASSERT_EQ(g_lastFileFailed, 0);
    // Revision 4 is what was asked for. The input's own 256-bit encryption must not carry over to
    // the copy.
    EXPECT_NE(QpdfEncryption(m_dir / "restricted_enc.pdf", "heslo").find("R = 4"), std::string::npos);
    EXPECT_EQ(CompareObjects(m_dir / "restricted.pdf", "", m_dir / "restricted_enc.pdf", "heslo"), "");
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
struct UnreadableCase
{
    const char* name;
    std::string content;
};

class UnreadableInputTest : public ProtectDocumentTest, public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P(UnreadableInputTest, IsReportedAndNothingIsWritten)
{
    WriteFile(m_dir / "bad.pdf", GetParam().content);
    Encrypt(m_dir / "bad.pdf", m_dir / "bad_enc.pdf", "heslo", kAes128);
    ExpectOnlyMessage(messages::kUnreadable, messages::kErrorCaption);
    // Listing the whole folder also rules out a temporary file under some other name, which a
    // check of the output path alone would miss.
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"bad.pdf", "input.pdf"}));
}

// The cases get further into the parser one by one. In the last, startxref 9 correctly points to
// the table, as "%PDF-1.4" and its line end take 9 bytes, but the trailer names no catalog and
// there are no objects.
INSTANTIATE_TEST_SUITE_P(Inputs, UnreadableInputTest,
                         ::testing::Values(UnreadableCase{"empty", ""},
                                           UnreadableCase{"text", "Toto neni PDF, jen text.\n"},
                                           UnreadableCase{"header_only", "%PDF-1.4\n%%EOF\n"},
                                           UnreadableCase{"no_objects",
                                                          "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n"
                                                          "<< /Size 1 >>\nstartxref\n9\n%%EOF\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtectDocumentTest, MissingInputAndDirectoryInputAreUnreadable)
{
    fs::create_directory(m_dir / "folder.pdf");
    for (const char* name : {"missing.pdf", "folder.pdf"}) {
        // Each round expects exactly one message, so the previous round's has to go first.
        m_recorder.messages.clear();
        Encrypt(m_dir / name, m_dir / "out_enc.pdf", "heslo", kAes128);
        ExpectOnlyMessage(messages::kUnreadable, messages::kErrorCaption);
        // Also on the command line: said as such, not as a save the system refused.
        const ProtectionPassword password("heslo", heslovna::Strength::Aes128);
        // Must equal the plain text exactly: no system reason may be attached, although the system
        // does have one for a missing file or a folder.
        EXPECT_EQ(TextWithSystemReason(ProtectFile(m_dir / name, m_dir / "out_enc.pdf", password, password, 0)),
                  messages::kUnreadable) << name;
        EXPECT_EQ(TextWithSystemReason(RemoveProtection(m_dir / name, m_dir / "out_dec.pdf", "heslo")),
                  messages::kUnreadable) << name;
    }
    EXPECT_FALSE(fs::exists(m_dir / "out_enc.pdf"));
}

// The folder is not empty, so it cannot simply be replaced by a file. The save has to fail and
// leave the content and the listing as they were.
TEST_F(ProtectDocumentTest, DirectoryAtTheOutputPathStaysAndTheSaveFails)
{
    fs::create_directory(m_dir / "input_enc.pdf");
    WriteFile(m_dir / "input_enc.pdf" / "inside.txt", "keep");
    Encrypt(m_dir / "input.pdf", m_dir / "input_enc.pdf", "heslo", kAes128);
    ExpectOnlyMessage(messages::kSaveFailed, messages::kErrorCaption);
    EXPECT_EQ(ReadFile(m_dir / "input_enc.pdf" / "inside.txt"), "keep");
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"input.pdf", "input_enc.pdf"}));
}

#ifndef _WIN32 // permission bits and mounts
TEST_F(ProtectDocumentTest, UnwritableFolderFailsCleanly)
{
    // Permission bits do not stop root, so the save would succeed and the test would fail for no
    // reason.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    fs::create_directory(m_dir / "ro");
    // The folder can be listed and entered, but no entry can be created in it, neither the output
    // nor a temporary.
    fs::permissions(m_dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    Encrypt(m_dir / "input.pdf", m_dir / "ro" / "input_enc.pdf", "heslo", kAes128);
    ExpectOnlyMessage(messages::kSaveFailed, messages::kErrorCaption);
}

TEST_F(ProtectDocumentTest, FullDiskKeepsTheExistingOutputIntact)
{
    // The opposite condition to the test above: run as root this one can work and that one is
    // skipped, so covering both takes two runs.
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path disk = m_dir / "disk";
    fs::create_directory(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    // Unmounts however the test ends, also after a failed assertion. As a local it goes before the
    // fixture's folder is cleaned up, and MNT_DETACH works even if something on the disk is still
    // open.
    struct Unmount
    {
        fs::path path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    WriteSamplePdf(disk / "big.pdf", SampleOptions{150, "1.4", false}); // ~30 kB; its copy will not fit
    WriteFile(disk / "big_enc.pdf", "previous output");
    Encrypt(disk / "big.pdf", disk / "big_enc.pdf", "heslo", kAes256);
    ExpectOnlyMessage(messages::kSaveFailed, messages::kErrorCaption);
    // The old output may be replaced only once the new one is complete, so running out of space in
    // the middle must leave it whole.
    EXPECT_EQ(ReadFile(disk / "big_enc.pdf"), "previous output");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk))
        left.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"big.pdf", "big_enc.pdf"})) << "no temporary file may stay";
}
#endif

// Byte 07 is a control character, which SASLprep prohibits. The rule belongs to AES-256 passwords,
// hence the algorithm. The user can correct this, so it must not appear as a failed save.
TEST_F(ProtectDocumentTest, PasswordSaslprepRefusesIsReportedAsSuch)
{
    Encrypt(m_dir / "input.pdf", m_dir / "input_enc.pdf", "zvonek\x07", kAes256);
    ExpectOnlyMessage(messages::kPasswordRejectedBySaslprep, messages::kMessageCaption);
    EXPECT_FALSE(fs::exists(m_dir / "input_enc.pdf"));
}

// RC4 is never written: the routine refuses any algorithm other than AES.
TEST_F(ProtectDocumentTest, AlgorithmsOtherThanAesAreRefusedWithoutWriting)
{
    for (const auto algorithm : {PdfEncrypt::ePdfEncryptAlgorithm_RC4V1, PdfEncrypt::ePdfEncryptAlgorithm_RC4V2}) {
        m_recorder.messages.clear();
        Encrypt(m_dir / "input.pdf", m_dir / "input_enc.pdf", "heslo", algorithm);
        // The refusal is reported as a failed save, since the password and the input are both
        // fine.
        ExpectOnlyMessage(messages::kSaveFailed, messages::kErrorCaption);
        EXPECT_FALSE(fs::exists(m_dir / "input_enc.pdf"));
    }
}

// The name has a letter outside ASCII and spaces, so it tests the path through the program as well
// as the quoting for qpdf.
TEST_F(ProtectDocumentTest, NonAsciiFileNamesWork)
{
    const fs::path input = m_dir / "smlouva č. 5.pdf";
    fs::copy_file(m_dir / "input.pdf", input);
    Encrypt(input, m_dir / "smlouva č. 5_enc.pdf", "heslo", kAes256);
    ASSERT_EQ(g_lastFileFailed, 0);
    EXPECT_EQ(QpdfPageCount(m_dir / "smlouva č. 5_enc.pdf", "heslo"), 4);
}

TEST_F(ProtectDocumentTest, ReplacesAnExistingOutputWhole)
{
    // If the new file were written over the old one in place, the rest of the x bytes would remain
    // after its end.
    WriteFile(m_dir / "input_enc.pdf", std::string(100000, 'x')); // longer than the new file
    Encrypt(m_dir / "input.pdf", m_dir / "input_enc.pdf", "heslo", kAes128);
    ASSERT_EQ(g_lastFileFailed, 0);
    EXPECT_EQ(RunCommand("qpdf --check --password=heslo " + Quote(m_dir / "input_enc.pdf")).exitCode, 0);
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"input.pdf", "input_enc.pdf"}));
}

} // namespace
