// Input that would crash PoDoFo's parser is refused before it gets there.
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "Messages.h"
#include "RemoveProtection.h"
#include "TestSupport.h"
#include "reading/PreflightCheck.h"
#include "reading/PreflightScan.h"

#include <gtest/gtest.h>

using namespace heslovna;

using namespace testing_support;

namespace {

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<</A ";
    text += "1";
    for (int i = 0; i < depth; ++i)
        text += ">>";
    return text;
}

// Protecting the file fails with the message for an unreadable file and
// writes nothing.
void ExpectRefusedAsUnreadable(const fs::path& input)
{
    MessageRecorder recorder;
    const ScopedMessageReporter reporting(recorder);
    g_lastFileFailed = 0;
    const fs::path output = input.parent_path() / "out_enc.pdf";
    EncryptPdf(input, output, "heslo", "heslo", PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV2, 0);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].first, messages::kUnreadable);
    EXPECT_FALSE(fs::exists(output));
}

TEST(PreflightTest, DeepNestingIsRefusedInsteadOfOverflowingTheStack)
{
    TempDir dir;
    SampleOptions options;
    options.keywords = Nested(50000); // PoDoFo's recursion overflows an 8 MB stack at about 20000
    WriteSamplePdf(dir / "deep.pdf", options);
    EXPECT_FALSE(CheckBeforeParsing(InputFile(dir / "deep.pdf")).safe);
    ExpectRefusedAsUnreadable(dir / "deep.pdf");
}

TEST(PreflightTest, NestingInsideCompressedObjectStreamsCounts)
{
    TempDir dir;
    for (const int depth : {100, 400}) {
        SampleOptions options;
        options.keywords = Nested(depth);
        const fs::path plain = dir / ("plain" + std::to_string(depth) + ".pdf");
        const fs::path packed = dir / ("packed" + std::to_string(depth) + ".pdf");
        WriteSamplePdf(plain, options);
        const CommandResult made =
            RunCommand("qpdf --object-streams=generate --compress-streams=y " + Quote(plain) + " " + Quote(packed));
        ASSERT_NE(made.exitCode, 2) << made.output;
        ASSERT_EQ(ReadFile(packed).find("/Keywords"), std::string::npos) << "the object must be compressed";
        EXPECT_EQ(CheckBeforeParsing(InputFile(packed)).safe, depth <= kMaxNesting) << depth;
    }
}

TEST(PreflightTest, StringsCommentsAndStreamsDoNotCount)
{
    TempDir dir;
    SampleOptions options;
    options.keywords = "(" + std::string(1000, '[') + ") % " + std::string(1000, '[') + "\n";
    WriteSamplePdf(dir / "brackets.pdf", options);
    EXPECT_TRUE(CheckBeforeParsing(InputFile(dir / "brackets.pdf")).safe);
}

TEST(PreflightTest, Aes256DictionaryWithoutItsKeysIsRefused)
{
    TempDir dir;
    WriteSamplePdf(dir / "plain.pdf");
    ASSERT_EQ(RunCommand("qpdf --encrypt u o 256 -- " + Quote(dir / "plain.pdf") + " " + Quote(dir / "locked.pdf"))
                  .exitCode,
              0);
    EXPECT_TRUE(CheckBeforeParsing(InputFile(dir / "locked.pdf")).safe);
    std::string bytes = ReadFile(dir / "locked.pdf");
    const size_t perms = bytes.find("/Perms");
    ASSERT_NE(perms, std::string::npos);
    bytes.replace(perms, 6, "/Perm2"); // PoDoFo would dereference the missing entry
    WriteFile(dir / "broken.pdf", bytes);
    EXPECT_FALSE(CheckBeforeParsing(InputFile(dir / "broken.pdf")).safe);

    // A stray "stream" keyword (in place of the last stream object's endobj)
    // hides the rest of the file from a reading in file order; PoDoFo still
    // finds the trailer through the table.
    bytes.replace(bytes.find("endobj", bytes.rfind("endstream")), 6, "stream");
    WriteFile(dir / "hidden.pdf", bytes);
    EXPECT_FALSE(CheckBeforeParsing(InputFile(dir / "hidden.pdf")).safe);
}

// A binary entry may begin FE FF or FF FE (qpdf writes such a /OE about once
// in 16 000 files): it is judged by its bytes in the file, not by the length
// of the text PoDoFo makes of it. A one-byte shorter entry is still refused.
TEST(PreflightTest, Aes256EntriesThatBeginWithAByteOrderMarkAreWholeKeys)
{
    TempDir dir;
    WriteSamplePdf(dir / "plain.pdf");
    ASSERT_EQ(RunCommand("qpdf --encrypt heslo vlastnik 256 -- " + Quote(dir / "plain.pdf") + " " +
                         Quote(dir / "locked.pdf"))
                  .exitCode,
              0);
    const std::string locked = ReadFile(dir / "locked.pdf");
    const size_t oe = locked.find("/OE <");
    ASSERT_NE(oe, std::string::npos);
    const size_t digits = oe + 5;
    // The user password opens through /U and /UE; /OE only serves the owner.
    const struct
    {
        const char* mark;
        size_t cut; // hex digits taken off the end
        bool whole;
    } cases[] = {{"feff", 0, true}, {"fffe", 0, true}, {"feff", 2, false}, {"fffe", 2, false}};
    for (const auto& c : cases) {
        std::string bytes = locked;
        bytes.replace(digits, 4, c.mark);
        bytes.replace(digits + 64 - c.cut, c.cut, std::string(c.cut, ' '));
        const fs::path input = dir / (std::string(c.mark) + std::to_string(c.cut) + ".pdf");
        const fs::path output = dir / (std::string(c.mark) + std::to_string(c.cut) + "_dec.pdf");
        WriteFile(input, bytes);
        EXPECT_EQ(CheckBeforeParsing(InputFile(input)).safe, c.whole) << input;
        const FileResult removed = RemoveProtection(input, output, "heslo");
        if (c.whole) {
            ASSERT_TRUE(removed.IsWritten()) << input;
            EXPECT_EQ(PdfText(output), PdfText(dir / "plain.pdf"));
        } else {
            ASSERT_FALSE(removed.IsWritten());
            EXPECT_EQ(removed.Reason(), Failure::Unreadable);
        }
    }
}

// Each definition is read only up to the next "N G obj" header, unless its
// own bytes hold one: then the window grows, and the check still sees the
// whole dictionary.
TEST(PreflightTest, AnUnsafeDictionaryIsJudgedWholeThoughItsStringHoldsAHeader)
{
    TempDir dir;
    WriteSamplePdf(dir / "plain.pdf");
    ASSERT_EQ(RunCommand("qpdf --encrypt u o 256 -- " + Quote(dir / "plain.pdf") + " " + Quote(dir / "locked.pdf"))
                  .exitCode,
              0);
    std::string bytes = ReadFile(dir / "locked.pdf");
    const size_t perms = bytes.find("/Perms");
    ASSERT_NE(perms, std::string::npos);
    bytes.replace(perms, 6, "/Perm2");
    const size_t filter = bytes.find("/Filter /Standard");
    ASSERT_NE(filter, std::string::npos);
    bytes.insert(filter, "/Note (1 0 obj " + std::string(300000, 'x') + ") % 2 0 obj\n");
    WriteFile(dir / "shadowed.pdf", bytes);
    EXPECT_EQ(CheckBeforeParsing(InputFile(dir / "shadowed.pdf")).refusal, PreflightResult::Refusal::UnsafeEncryption);
}

// Inputs that made the check quadratic: every /Encrypt cost a scan of the
// file, every definition a parse to its end. (The ctest timeout catches a
// relapse; no test here is timed.)
TEST(PreflightTest, ManyEncryptReferencesCostOnePass)
{
    TempDir dir;
    for (const char* kind : {"encrypt-refs", "many-refs", "unclosed"})
        EXPECT_TRUE(CheckBeforeParsing(InputFile(WriteCostInput(dir.Path(), kind))).safe) << kind;
    // Dictionaries that never end, one after another with no header between:
    // past the reading budget the file is refused, not read for minutes.
    std::string flood = ReadFile(dir / "many-refs.pdf");
    std::string open;
    for (int i = 0; i < 20000; ++i)
        open += "%/Encrypt << /V 5 /O (\n";
    flood.insert(flood.find("1 0 obj"), open);
    WriteFile(dir / "flood.pdf", flood);
    EXPECT_EQ(CheckBeforeParsing(InputFile(dir / "flood.pdf")).refusal, PreflightResult::Refusal::Undecided);
}

// PoDoFo decodes object streams while it parses, with no limit.
TEST(PreflightTest, AnObjectStreamThatDecodesToGigabytesIsRefusedUndecoded)
{
    TempDir dir;
    WriteCostInput(dir.Path(), "bomb");
    WriteCostInput(dir.Path(), "layered");
    EXPECT_TRUE(CheckBeforeParsing(InputFile(dir / "layered.pdf")).safe);
    EXPECT_EQ(CheckBeforeParsing(InputFile(dir / "bomb.pdf")).refusal, PreflightResult::Refusal::DecodedTooLarge);
    ExpectRefusedAsUnreadable(dir / "bomb.pdf");
}

// Page content of a rebuilt file is decoded to tell content from noise:
// under the same budget, so a bomb there is refused too.
TEST(PreflightTest, PageContentThatDecodesToGigabytesIsRefused)
{
    TempDir dir;
    ExpectRefusedAsUnreadable(WriteCostInput(dir.Path(), "content-bomb"));
}

} // namespace
