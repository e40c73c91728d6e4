// The output side's seams: the document writer on its own, and the safe
// output file's promises for each way an output can meet an existing file.
#include "TestSupport.h"
#include "reading/PdfInput.h"
#include "security/StandardEncryption.h"
#include "writing/DocumentWriter.h"
#include "writing/SafeOutputFile.h"
#include "writing/SafeOutputFilePlatform.h"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

using namespace heslovna;

using namespace testing_support;

namespace {

// Tests the two halves of writing separately. The first part parses a sample, has DocumentWriter
// write it to memory with or without new encryption, and lets qpdf read the saved bytes. The
// second part, built only outside Windows, takes SafeOutputFile through write, finish and an
// optional commit, then looks at what the directory holds. Both are tables of cases, so a new
// situation is added as a row.
struct WriterCase
{
    const char* name;
    const char* inputEncryption; // qpdf's --encrypt arguments; nullptr: the plain sample
    // Without a value SetEncryption is not called and the output must be plain, whatever the input
    // was.
    std::optional<Strength> strength;
    // Ten times the PDF version: 14 must give the header "%PDF-1.4".
    PdfVersionNumber version;
    const char* header;
    const char* shownEncryption; // in qpdf --show-encryption
};

class DocumentWriterTest : public ::testing::TestWithParam<WriterCase>
{
};

// The two elements of the trailer's /ID, as qpdf reads them.
std::vector<std::string> Identifiers(const fs::path& file, const std::string& password)
{
    const std::string trailer =
        RunCommand("qpdf --show-object=trailer --password=" + Quote(password) + " " + Quote(file)).output;
    std::vector<std::string> ids;
    // Tries every "<" and keeps what follows only if it is pure hex up to the next ">". In "<< /ID
    // [ <ab12> <cd34> ] >>" the two opening brackets yield text with other characters and are
    // passed over, leaving ab12 and cd34.
    for (size_t open = trailer.find('<'); open != std::string::npos; open = trailer.find('<', open + 1)) {
        const size_t close = trailer.find('>', open);
        // Without a closing bracket the length is 0, and the empty text is dropped below.
        const std::string inside = trailer.substr(open + 1, close == std::string::npos ? 0 : close - open - 1);
        if (!inside.empty() && inside.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            ids.push_back(inside);
    }
    return ids;
}

TEST_P(DocumentWriterTest, WritesHeaderTrailerAndOnlyItsOwnEncryption)
{
    const WriterCase& c = GetParam();
    TempDir dir;
    const fs::path input = WriteSampleInput(dir.Path(), c.inputEncryption);
    const std::string password = c.strength ? "heslo" : "";
    {
        PdfInput document(input);
        const PdfInput::ReadResult read = document.Parse();
        // An encrypted input is not finished by Parse; SetPassword completes the reading, so its
        // result is the one that counts.
        if (c.inputEncryption)
            ASSERT_EQ(document.SetPassword("u"), PdfInput::ReadResult::Read);
        else
            ASSERT_EQ(read, PdfInput::ReadResult::Read);
        // The writer works on the parser inside document, which therefore has to outlive it.
        DocumentWriter writer(&document.Parser());
        if (c.strength)
            writer.SetEncryption(standard_security::Create(password, password, 0, *c.strength));
        PoDoFo::PdfRefCountedBuffer buffer;
        PoDoFo::PdfOutputDevice device(&buffer);
        writer.WriteDocument(device, c.version);
        // The number of bytes comes from the device, since a buffer may have more room than was
        // written.
        WriteFile(dir / "out.pdf", std::string(buffer.GetBuffer(), device.GetLength()));
    }

    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the file.
    EXPECT_EQ(ReadFile(dir / "out.pdf").rfind(c.header, 0), 0u);
    EXPECT_EQ(RunCommand("qpdf --check --password=" + Quote(password) + " " + Quote(dir / "out.pdf")).exitCode, 0);
    EXPECT_EQ(QpdfPageCount(dir / "out.pdf", password), 3);
    EXPECT_NE(QpdfEncryption(dir / "out.pdf", password).find(c.shownEncryption), std::string::npos);
    // The input's first identifier stays; the second is new.
    const std::vector<std::string> before = Identifiers(input, "u");
    const std::vector<std::string> after = Identifiers(dir / "out.pdf", password);
    ASSERT_EQ(after.size(), 2u);
    // Guards before[0] below; a sample without an identifier would prove nothing.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], after[0]);
}

// The last row reads an encrypted input and writes it plain, which shows that the input's own
// encryption is not carried over into the copy.
INSTANTIATE_TEST_SUITE_P(
    Copies, DocumentWriterTest,
    ::testing::Values(WriterCase{"plain", nullptr, std::nullopt, 14, "%PDF-1.4\n", "File is not encrypted"},
                      WriterCase{"pdf20", nullptr, std::nullopt, 20, "%PDF-2.0\n", "File is not encrypted"},
                      WriterCase{"aes128", nullptr, Strength::Aes128, 16, "%PDF-1.6\n", "R = 4"},
                      WriterCase{"aes256", nullptr, Strength::Aes256, 17, "%PDF-1.7\n", "R = 6"},
                      WriterCase{"aes256_input_written_plain", "u o 256", std::nullopt, 17, "%PDF-1.7\n",
                                 "File is not encrypted"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
struct OutputCase
{
    const char* name;
    const char* existing; // content at the target before; nullptr: none
    // The caller's consent to replace a file that already stands at the target; without it
    // Commit() must leave that file alone.
    bool replaceAgreed;
    bool committed;
    const char* left;     // content at the target afterwards; nullptr: none
    bool refused;         // Commit() fails with file_exists
};

class SafeOutputFileCaseTest : public ::testing::TestWithParam<std::tuple<bool, OutputCase>>
{
protected:
    // The first parameter switches off Linux's unnamed temporary files, so each case runs with
    // them and with a named temporary file. The switch outlives the test, which is why TearDown
    // sets it back.
    void SetUp() override { safe_output_testing::DisableLinuxTemporaryFiles(std::get<0>(GetParam())); }
    void TearDown() override { safe_output_testing::DisableLinuxTemporaryFiles(false); }
};

TEST_P(SafeOutputFileCaseTest, TargetIsWholeOldOrWholeNewAndNothingElseStays)
{
    const OutputCase& c = std::get<1>(GetParam());
    TempDir dir;
    if (c.existing)
        WriteFile(dir / "out.pdf", c.existing);
    bool refused = false;
    {
        // The block matters: abandoned cases never call Commit(), and only the destructor at its
        // end can clear away what was written. The directory is therefore examined after it.
        SafeOutputFile file(OutputFileRequest{dir / "out.pdf", {}, c.replaceAgreed});
        file.Stream() << "new";
        file.Finish();
        if (c.committed) {
            try {
                file.Commit();
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code(), std::errc::file_exists);
                refused = true;
            }
        }
    }
    EXPECT_EQ(refused, c.refused);
    if (c.left) {
        EXPECT_EQ(ReadFile(dir / "out.pdf"), c.left);
        // The exact listing also fails on a temporary file left beside the target.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.pdf"});
    } else {
        EXPECT_TRUE(dir.Entries().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SafeOutputFileCaseTest,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(OutputCase{"new", nullptr, false, true, "new", false},
                                         OutputCase{"abandoned", nullptr, false, false, nullptr, false},
                                         OutputCase{"abandoned_over_old", "old", true, false, "old", false},
                                         OutputCase{"replace_agreed", "old", true, true, "new", false},
                                         OutputCase{"replace_not_agreed", "old", false, true, "old", true})),
    [](const auto& info) {
        // Two modes times five cases make ten tests, with names such as "new_named" and
        // "new_unnamed".
        return std::string(std::get<1>(info.param).name) + (std::get<0>(info.param) ? "_named" : "_unnamed");
    });
#endif

} // namespace
