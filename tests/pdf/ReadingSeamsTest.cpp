// The input side's seams: what reading one file gives back, the one open
// file every reader shares, and the bridge to a trailer PoDoFo cannot find.
#include "DocumentCopy.h"
#include "TestSupport.h"
#include "reading/DocumentInspection.h"
#include "reading/InputFile.h"
#include "reading/PdfInput.h"
#include "reading/TrailerBridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace heslovna;

using namespace testing_support;

namespace {

using ReadResult = PdfInput::ReadResult;

// The sample with `entries` added to its trailer dictionary.
std::string SampleWithTrailerEntries(const TempDir& dir, const std::string& entries)
{
    WriteSamplePdf(dir / "sample.pdf");
    std::string pdf = ReadFile(dir / "sample.pdf");
    // The last match is the one in the trailer. The objects and the table come before it, so their
    // offsets stay valid after the insertion.
    pdf.insert(pdf.rfind("/Root 1 0 R"), entries + " ");
    return pdf;
}

// parsed is what Parse must return. withPassword is what SetPassword must return after it, and an
// empty value means that SetPassword is not called.
struct ReadCase
{
    const char* name;
    const char* qpdfEncryption; // nullptr: the plain sample
    const char* password;       // nullptr: none given
    ReadResult parsed;
    std::optional<ReadResult> withPassword;
};

class InputReadResultTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(InputReadResultTest, ParseAndPasswordSayWhatHappened)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    fs::path input = WriteSampleInput(dir.Path(), c.qpdfEncryption);
    // The test recognises this case by its name, so renaming the row would make it read the
    // ordinary sample.
    if (std::string(c.name) == "garbage") {
        WriteFile(dir / "garbage.pdf", "%PDF-1.4\nnothing here that parses\n");
        input = dir / "garbage.pdf";
    }
    // Recovery is allowed, so the garbage case shows that even rebuilding finds no document in
    // such bytes.
    PdfInput document(input, PdfInput::Recovery::Allowed);
    ASSERT_EQ(document.Parse(), c.parsed);
    if (c.withPassword) {
        ASSERT_EQ(document.SetPassword(c.password), *c.withPassword);
    }
    // The last step decides: SetPassword's result if there was one, otherwise Parse's. For
    // aes256_wrong that is PasswordNeeded, so no pages are counted.
    if (c.withPassword.value_or(c.parsed) == ReadResult::Read) {
        EXPECT_EQ(CountPages(document.Objects(), document.Trailer()), 3);
    }
}

// A wrong password gives PasswordNeeded again, not Unreadable, and either the user or the owner
// password opens the file.
INSTANTIATE_TEST_SUITE_P(
    Inputs, InputReadResultTest,
    ::testing::Values(ReadCase{"plain", nullptr, nullptr, ReadResult::Read, std::nullopt},
                      ReadCase{"garbage", nullptr, nullptr, ReadResult::Unreadable, std::nullopt},
                      ReadCase{"aes256_right", "u o 256", "u", ReadResult::PasswordNeeded, ReadResult::Read},
                      ReadCase{"aes256_owner", "u o 256", "o", ReadResult::PasswordNeeded, ReadResult::Read},
                      ReadCase{"aes256_wrong", "u o 256", "x", ReadResult::PasswordNeeded, ReadResult::PasswordNeeded},
                      ReadCase{"aes128_wrong", "u o 128 --use-aes=y", "x", ReadResult::PasswordNeeded,
                               ReadResult::PasswordNeeded}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Another file taking the input's name after it was opened (a rename over
// it) must not reach the checks or the parser: they read the open file.
TEST(InputFileTest, ChecksAndParseReadTheFileThatWasOpened)
{
    TempDir dir;
    WriteSamplePdf(dir / "input.pdf", SampleOptions{2});
    SampleOptions deep;
    deep.keywords = std::string(5000, '[') + std::string(5000, ']'); // the preflight check refuses it
    WriteSamplePdf(dir / "other.pdf", deep);

    // The document must be constructed before the rename and parsed after it. If any step opened
    // the path again, it would meet the deeply nested file and Parse would not return Read.
    PdfInput document(dir / "input.pdf", PdfInput::Recovery::Allowed);
    fs::rename(dir / "other.pdf", dir / "input.pdf");
    ASSERT_EQ(document.Parse(), ReadResult::Read);
    // Two pages identify the original input.
    EXPECT_EQ(CountPages(document.Objects(), document.Trailer()), 2);
}
#endif

// A file written to, cut or replaced while its copy was being made gives no
// copy: what was read may mix two versions of it.
TEST(InputFileTest, FileChangedWhileReadGivesNoCopy)
{
    struct Change
    {
        const char* name;
        void (*apply)(const fs::path& input);
    };
    const Change changes[] = {
        {"appended", [](const fs::path& input) { WriteFile(input, ReadFile(input) + "% more\n"); }},
        {"cut", [](const fs::path& input) { fs::resize_file(input, fs::file_size(input) / 2); }},
        {"same_size_rewritten",
         [](const fs::path& input) {
             const fs::file_time_type written = fs::last_write_time(input);
             std::string bytes = ReadFile(input);
             bytes[bytes.size() / 2] ^= 0x20;
             WriteFile(input, bytes);
             // A later time, as any save would give (a file system's clock
             // may not tick within the test).
             fs::last_write_time(input, written + std::chrono::seconds(2));
         }},
        {"replaced", [](const fs::path& input) {
             WriteFile(input.string() + ".new", ReadFile(input));
             fs::rename(input.string() + ".new", input);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TempDir dir;
        WriteSamplePdf(dir / "input.pdf", SampleOptions{2});
        auto document = std::make_unique<PdfInput>(dir / "input.pdf", PdfInput::Recovery::Allowed);
        ASSERT_EQ(document->Parse(), ReadResult::Read);
        change.apply(dir / "input.pdf");
        const FileResult result = WriteCopy(std::move(document), dir / "input_dec.pdf", CopySettings{});
        ASSERT_FALSE(result.IsWritten());
        EXPECT_EQ(result.Reason(), Failure::InputChanged);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"input.pdf"});
    }
}

TEST(InputFileTest, StreamsOfOneFileKeepTheirOwnPositions)
{
    TempDir dir;
    WriteFile(dir / "f.bin", "0123456789");
    const InputFile file(dir / "f.bin");
    const auto first = file.Open();
    // The view starts at byte 2 of the file, with "<" placed before it and ">" after it, so this
    // stream reads as "<23456789>".
    const auto second = file.Open(InputView{2, "<", ">"});
    // One byte more than is read, and zeroed, so each array ends as a C string.
    char a[4] = {}, b[4] = {};
    first->read(a, 3);
    second->read(b, 3);
    EXPECT_EQ(std::string(a), "012");
    EXPECT_EQ(std::string(b), "<23");
    // Moves the first stream before the second reads on. With a shared position, the second would
    // continue from 8 instead of 4.
    first->seekg(8);
    char rest[8] = {};
    second->read(rest, 7);
    EXPECT_EQ(std::string(rest, static_cast<size_t>(second->gcount())), "456789>");
    // The second stream has reached its end by now, and the first still stands at 8.
    EXPECT_EQ(first->get(), '8');
    EXPECT_EQ(file.Size(), 10);
}

struct BridgeCase
{
    const char* name;
    std::string trailerEntries;
    bool bridged;
    bool encryptionMoved; // a direct encryption dictionary gets an object of its own
};

class TrailerBridgeTest : public ::testing::TestWithParam<BridgeCase>
{
};

// The padding goes inside the trailer dictionary, so it moves the trailer keyword more than 700
// bytes away from the end of the file.
const std::string kLongEntry = "/Padding (" + std::string(700, 'x') + ")";

TEST_P(TrailerBridgeTest, OnlyATrailerBeyondPodofosWindowIsBridged)
{
    const BridgeCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "in.pdf", SampleWithTrailerEntries(dir, c.trailerEntries));
    const std::optional<TrailerBridge> bridge = BridgeForDistantTrailer(InputFile(dir / "in.pdf"));
    ASSERT_EQ(bridge.has_value(), c.bridged);
    if (!bridge)
        return;
    // The bridge is used after the InputFile it was built from has been destroyed.
    EXPECT_EQ(bridge->encryption != nullptr, c.encryptionMoved);
    EXPECT_NE(bridge->suffix.find("/Prev"), std::string::npos);
    if (c.encryptionMoved) {
        // A /Size of 14 means that objects 0 to 13 are taken, which makes 14 the first free
        // number.
        EXPECT_EQ(bridge->encryptionReference.ObjectNumber(), 14u); // the sample's /Size
        EXPECT_NE(bridge->suffix.find("14 0 obj"), std::string::npos);
        // This case ends before parsing, because its /O and /U are filler and not derived from a
        // password.
        return;
    }
    // Without recovery the bridge alone lets PoDoFo find the document.
    PdfInput document(dir / "in.pdf", PdfInput::Recovery::Off);
    ASSERT_EQ(document.Parse(), ReadResult::Read);
    EXPECT_EQ(CountPages(document.Objects(), document.Trailer()), 3);
}

// The direct encryption case needs the long entry too, since a trailer near the end gets no
// bridge. Its /O and /U have 64 hexadecimal digits, which is 32 bytes each.
INSTANTIATE_TEST_SUITE_P(
    Trailers, TrailerBridgeTest,
    ::testing::Values(BridgeCase{"near_the_end", "", false, false},
                      BridgeCase{"long", kLongEntry, true, false},
                      BridgeCase{"direct_encryption",
                                 "/Encrypt << /Filter /Standard /V 2 /R 3 /Length 128 /P -4 /O <" +
                                     std::string(64, 'A') + "> /U <" + std::string(64, 'B') + "> >> " + kLongEntry,
                                 true, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
