// The byte layer every reader of an input shares: cached blocks, the
// keyword finder, the reference parser and the object headers.
#include "TestSupport.h"
#include "reading/InputFile.h"
#include "reading/PdfInput.h"
#include "reading/bytes/CachedFile.h"
#include "reading/bytes/CappedInflate.h"
#include "reading/bytes/KeywordFinder.h"
#include "reading/bytes/ObjectSyntax.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace heslovna;
using namespace testing_support;

TEST(CachedFileTest, ReadingBackwardsByteByByteAsksTheSystemOncePerBlock)
{
    TempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < 5 * bytes::CachedFile::kBlockSize / 2; ++i)
        bytes += std::to_string(i) + ' ';
    WriteFile(dir / "f.bin", bytes);
    const InputFile file(dir / "f.bin");
    const auto stream = file.Open();
    std::string backwards;
    for (auto at = static_cast<long long>(bytes.size()) - 1; at >= 0; --at) {
        stream->seekg(at);
        backwards.push_back(static_cast<char>(stream->get()));
    }
    EXPECT_EQ(std::string(backwards.rbegin(), backwards.rend()), bytes);
    EXPECT_EQ(file.Bytes().SystemReads(), 3);
}

// Jumps, reading on forwards and backwards, in any mix: blocks of either
// size give the file's own bytes, and a pass over the whole file sees each
// byte once.
TEST(CachedFileTest, AnyOrderOfReadsGivesTheFilesBytes)
{
    TempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < 5 * bytes::CachedFile::kBlockSize + 123; ++i)
        bytes += std::to_string(i * 7919) + ' ';
    WriteFile(dir / "f.bin", bytes);
    bytes::CachedFile file(dir / "f.bin");
    std::mt19937 random(7);
    const auto size = static_cast<long long>(bytes.size());
    long long at = size / 2;
    for (int step = 0; step < 3000; ++step) {
        switch (random() % 4) {
        case 0: at = static_cast<long long>(random() % bytes.size()); break; // a jump
        case 1: at = std::min(size - 1, at + static_cast<long long>(random() % 5000)); break;
        case 2: at = std::max(0LL, at - static_cast<long long>(random() % 5000)); break;
        default: break;
        }
        char piece[300];
        const size_t got = file.Read(at, piece, sizeof piece);
        ASSERT_EQ(std::string(piece, got), bytes.substr(static_cast<size_t>(at), sizeof piece)) << at;
    }
    std::string whole;
    file.ForEachBlock([&](const char* data, size_t length, long long offset) {
        EXPECT_EQ(offset, static_cast<long long>(whole.size()));
        whole.append(data, length);
        return true;
    });
    EXPECT_EQ(whole, bytes);
}

// PoDoFo looks for "%%EOF" from the end backwards a byte at a time; in a
// file cut short it walks the whole file.
TEST(CachedFileTest, ACutDocumentIsReadWithoutASystemCallPerByte)
{
    TempDir dir;
    PdfInput document(WriteCostInput(dir.Path(), "cut"), PdfInput::Recovery::Allowed);
    document.Parse();
    const long long blocks = document.File().Size() / static_cast<long long>(bytes::CachedFile::kBlockSize) + 1;
    EXPECT_LE(document.File().Bytes().SystemReads(), 20 * blocks);
}

TEST(KeywordFinderTest, FindsEveryOccurrenceWhateverThePieces)
{
    const std::string text = "/Encrypt 1 0 R /Encrypt/Encrypt% /Encrypt";
    std::vector<long long> expected;
    for (size_t at = text.find("/Encrypt"); at != std::string::npos; at = text.find("/Encrypt", at + 1))
        expected.push_back(static_cast<long long>(at));
    for (size_t piece = 1; piece <= text.size(); ++piece) {
        bytes::KeywordFinder finder("/Encrypt");
        std::vector<long long> found;
        for (size_t at = 0; at < text.size(); at += piece) {
            const std::string part = text.substr(at, piece);
            finder.Feed(part.data(), part.size(), static_cast<long long>(at), [&](long long o) { found.push_back(o); });
        }
        EXPECT_EQ(found, expected) << "pieces of " << piece;
    }
}

struct ReferenceCase
{
    const char* text;
    std::optional<std::pair<unsigned, unsigned>> reference;
};

TEST(ObjectSyntaxTest, ReadsAReferenceOnlyWhereTheSyntaxMakesOne)
{
    const std::vector<ReferenceCase> cases = {
        {" 12 0 R", std::make_pair(12u, 0u)},
        {"\r\n7\n3\tR>>", std::make_pair(7u, 3u)},
        {"12 0 R/Info", std::make_pair(12u, 0u)},
        {"12 0 RG", std::nullopt},
        {"12 0R", std::nullopt},
        {"12 R", std::nullopt},
        {"-1 0 R", std::nullopt},
        {"12 70000 R", std::nullopt},
        {"99999999999 0 R", std::nullopt},
        {"<< /V 5 >>", std::nullopt},
        {"", std::nullopt},
    };
    for (const ReferenceCase& c : cases) {
        const std::optional<PoDoFo::PdfReference> parsed = bytes::ParseReference(c.text);
        ASSERT_EQ(parsed.has_value(), c.reference.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->ObjectNumber(), c.reference->first) << c.text;
            EXPECT_EQ(parsed->GenerationNumber(), c.reference->second) << c.text;
        }
    }
}

TEST(ObjectSyntaxTest, FindsEveryObjectHeaderAlsoAcrossBlocks)
{
    TempDir dir;
    std::string bytes = "1 0 obj\n<<>>\nendobj\n%4 0 obj in a comment\n(5 0 obj)";
    bytes += std::string(bytes::CachedFile::kBlockSize - bytes.size() - 7, ' '); // "obj" split between blocks
    bytes += "12\r\n3 obj 2 0 objects x3 0 obj 6 0 obj";
    WriteFile(dir / "f.pdf", bytes);
    bytes::CachedFile file(dir / "f.pdf");
    std::vector<std::string> found;
    for (const bytes::ObjectHeader& header : bytes::FindObjectHeaders(file))
        found.push_back(std::to_string(header.reference.ObjectNumber()) + "@" + std::to_string(header.offset));
    const std::string second = std::to_string(bytes::CachedFile::kBlockSize - 7);
    const std::vector<std::string> expected = {"1@0", "4@21", "5@43", "12@" + second,
                                               "6@" + std::to_string(bytes.size() - 7)};
    EXPECT_EQ(found, expected);
}

namespace {

std::string Deflate(const std::string& data)
{
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(length);
    return out;
}

} // namespace

TEST(CappedInflateTest, EachStreamAndTheirSumAreHeldToTheBudget)
{
    using Status = bytes::Inflated::Status;
    const std::string text(100000, 'a');
    bytes::InflateBudget budget(150000, 250000);
    const bytes::Inflated first = bytes::InflateLayers(Deflate(Deflate(text)), 2, budget);
    EXPECT_EQ(first.status, Status::Complete);
    EXPECT_EQ(first.data, text);
    EXPECT_EQ(bytes::InflateCapped(Deflate(std::string(150001, 'b')), budget).status, Status::OverLimit);
    EXPECT_EQ(bytes::InflateCapped(Deflate(text), budget).status, Status::OverLimit); // the sum is spent
    bytes::InflateBudget fresh(150000, 250000);
    const std::string compressed = Deflate(text);
    const bytes::Inflated cut = bytes::InflateCapped(compressed.substr(0, compressed.size() / 2), fresh);
    EXPECT_EQ(cut.status, Status::Damaged);
    EXPECT_EQ(bytes::InflateBudget::ForInput(2500).PerStream(), 16u << 20);
    EXPECT_EQ(bytes::InflateBudget::ForInput(100LL << 30).PerStream(), 64u << 20);
}
