// The byte layer every reader of an input shares: cached blocks, the
// keyword finder, the reference parser and the object headers.
#include "TestSupport.h"
#include "reading/InputFile.h"
#include "reading/LenientObjectReader.h"
#include "reading/PdfInput.h"
#include "reading/PreflightScan.h"
#include "reading/DocumentInspection.h"
#include "reading/bytes/CachedFile.h"
#include "reading/bytes/CappedInflate.h"
#include "reading/bytes/EndGuardedDevice.h"
#include "reading/bytes/FilterChain.h"
#include "reading/bytes/KeywordFinder.h"
#include "reading/bytes/Lexer.h"
#include "reading/bytes/ObjectSyntax.h"
#include "reading/bytes/StreamExtent.h"
#include "reading/bytes/StructureRecorder.h"
#include "reading/bytes/ValueSyntax.h"
#include "security/ExactString.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace heslovna;
using namespace testing_support;

// Checks the low-level reading code from cached file blocks up to tokens, object values, filters
// and stream lengths. Inputs are short hand-written byte strings or generated files, and the
// expected results are exact bytes, offsets or statuses. The caching tests also compare
// SystemReads() before and after a step, which shows whether data came from memory or from the
// file. Random inputs use fixed seeds, so a failing step can be repeated. Small helpers build a
// document with large streams, print tokens as text and compress data for the later tests.
TEST(CachedFileTest, ReadingBackwardsByteByByteAsksTheSystemOncePerBlock)
{
    TempDir dir;
    std::string bytes;
    // Consecutive numbers make each stretch of the file different from its neighbours, so data
    // served from a wrong offset shows up in the comparison.
    for (int i = 0; bytes.size() < 5 * bytes::CachedFile::kBlockSize / 2; ++i)
        bytes += std::to_string(i) + ' ';
    WriteFile(dir / "f.bin", bytes);
    const InputFile file(dir / "f.bin");
    const auto stream = file.Open();
    std::string backwards;
    // The position is signed because the loop ends by going below zero; an unsigned one would wrap
    // round and go on.
    for (auto at = static_cast<long long>(bytes.size()) - 1; at >= 0; --at) {
        stream->seekg(at);
        backwards.push_back(static_cast<char>(stream->get()));
    }
    EXPECT_EQ(std::string(backwards.rbegin(), backwards.rend()), bytes);
    // The file is just over two and a half blocks long, so it touches three blocks, and walking
    // back through it may load each of them once.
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
        // Cases 1 and 2 move by up to 4999 bytes and are held inside the file; the default reads
        // the same place again. Together they mix reads near the last one with reads far from it.
        switch (random() % 4) {
        case 0: at = static_cast<long long>(random() % bytes.size()); break; // a jump
        case 1: at = std::min(size - 1, at + static_cast<long long>(random() % 5000)); break;
        case 2: at = std::max(0LL, at - static_cast<long long>(random() % 5000)); break;
        default: break;
        }
        char piece[300];
        const size_t got = file.Read(at, piece, sizeof piece);
        // Near the end substr() gives fewer than 300 bytes, so this also checks that Read returns
        // the shortened count there.
        ASSERT_EQ(std::string(piece, got), bytes.substr(static_cast<size_t>(at), sizeof piece)) << at;
    }
    std::string whole;
    file.ForEachBlock([&](const char* data, size_t length, long long offset) {
        // The offset has to equal the number of bytes collected so far, which rules out gaps,
        // overlaps and blocks out of order.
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
    // Adding one counts the last, partly filled block.
    const long long blocks = document.File().Size() / static_cast<long long>(bytes::CachedFile::kBlockSize) + 1;
    // The allowance is twenty reads per block, however many bytes a block holds. Looking for the
    // end marker with one system call per byte would go far beyond it.
    EXPECT_LE(document.File().Bytes().SystemReads(), 20 * blocks);
}

// Pieces kept for good anywhere (overlapping ones, ones beyond the budget)
// never change what any read gives: the file's own bytes.
TEST(CachedFileTest, KeptStructureServesTheFilesOwnBytes)
{
    TempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < 3 * bytes::CachedFile::kBlockSize; ++i)
        bytes += std::to_string(i * 104729) + ' ';
    WriteFile(dir / "f.bin", bytes);
    bytes::CachedFile file(dir / "f.bin");
    std::mt19937 random(11);
    for (int piece = 0; piece < 200; ++piece) {
        const size_t start = random() % bytes.size();
        // The eighth piece may be up to twice the whole budget long, the others up to 3000 bytes.
        // A piece that would run past the end of the file is clipped by substr() below.
        const size_t length = 1 + random() % (piece == 7 ? 2 * bytes::CachedFile::kStructureBudget : 3000);
        file.KeepStructure(static_cast<long long>(start), std::string_view(bytes).substr(start, length));
    }
    // If the room were an unsigned count and a piece took more than was left, it would wrap to a
    // huge number and fail here.
    EXPECT_LE(file.StructureRoom(), bytes::CachedFile::kStructureBudget);
    for (int step = 0; step < 2000; ++step) {
        const auto at = static_cast<long long>(random() % bytes.size());
        char piece[700];
        const size_t got = file.Read(at, piece, sizeof piece);
        ASSERT_EQ(std::string(piece, got), bytes.substr(static_cast<size_t>(at), sizeof piece)) << at;
    }
    std::string whole;
    file.ForEachBlock([&](const char* data, size_t length, long long) {
        whole.append(data, length);
        return true;
    });
    EXPECT_EQ(whole, bytes);
}

namespace {

// A document whose pages each have a small content stream and a large
// image of random bytes; returns where each part begins.
struct StreamedDocument
{
    std::string bytes;
    std::vector<long long> dictionaries; // every object's "N 0 obj"
    std::vector<long long> imageData;    // where each image's data begins
};

// Objects are numbered in the order they are written: 1 is the catalogue, 2 the page tree, and
// page i takes 3 + 3i for itself, 4 + 3i for its content and 5 + 3i for its image. The second page
// is therefore object 6, with content 7 and image 8.
StreamedDocument MakeStreamedDocument(int pages, size_t imageBytes)
{
    StreamedDocument document;
    std::string& out = document.bytes;
    std::mt19937 random(5);
    std::vector<long long> offsets;
    // The offset is recorded before the object is written, so the size of `offsets` is the new
    // object's number. Calls must come in the order of the numbers that the references assume.
    auto object = [&](const std::string& body) {
        offsets.push_back(static_cast<long long>(out.size()));
        document.dictionaries.push_back(offsets.back());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    out = "%PDF-1.4\n";
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + 3 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        const int page = 3 + 3 * i;
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(page + 1) +
               " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>");
        const std::string content = "q 100 0 0 100 0 0 cm /Im0 Do Q";
        // /Length counts the content alone; the line break before "endstream" is not part of it.
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        std::string pixels(imageBytes, '\0');
        for (char& c : pixels)
            c = static_cast<char>(random());
        // The image is one pixel wide with three bytes per pixel, so the height is a third of the
        // data: 60000 bytes make 20000 rows.
        const std::string head = "<< /Type /XObject /Subtype /Image /Width 1 /Height " +
                                 std::to_string(imageBytes / 3) +
                                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + std::to_string(imageBytes) +
                                 " >>\nstream\n";
        // Must run before object() writes the image, because it predicts the position from the
        // current size. " 0 obj\n" is the 7 bytes after the number, and the head ends with
        // "stream\n", so the sum is the offset of the first data byte.
        document.imageData.push_back(static_cast<long long>(out.size() + std::to_string(offsets.size() + 1).size() + 7 +
                                                            head.size()));
        object(head + pixels + "\nendstream");
    }
    const size_t table = out.size();
    // The table has one row more than there are objects, for the free entry 0. Each row must be
    // exactly 20 bytes, which is why a blank stands before the line break.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char row[32];
    for (const long long offset : offsets) {
        std::snprintf(row, sizeof row, "%010lld 00000 n \n", offset);
        out += row;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return document;
}

} // namespace

// The first pass keeps what lies between the large streams, so that the
// parser and the walks over the document jump from dictionary to
// dictionary without asking the system again; only the large streams'
// data is read anew.
TEST(StructureRecorderTest, DictionariesAndShortStreamsAreKeptLongStreamsAreNot)
{
    TempDir dir;
    const StreamedDocument document = MakeStreamedDocument(40, 60000);
    WriteFile(dir / "d.pdf", document.bytes);
    const InputFile input(dir / "d.pdf");
    // This scan is also the pass that fills the kept structure, so it has to come before the count
    // of system reads is taken.
    ASSERT_FALSE(ScanBeforeParsing(input).tooDeep);
    bytes::CachedFile& file = input.Bytes();
    const long long afterScan = file.SystemReads();
    char piece[200];
    for (const long long at : document.dictionaries)
        ASSERT_EQ(std::string(piece, file.Read(at, piece, 120)), document.bytes.substr(static_cast<size_t>(at), 120));
    for (const long long at : document.imageData) // the data's first bytes (the head counts the end of line)
        ASSERT_EQ(std::string(piece, file.Read(at, piece, 8)), document.bytes.substr(static_cast<size_t>(at), 8));
    // Forty dictionaries' worth of pages, contents and images were read back without one more
    // system read, so all of it came from memory.
    EXPECT_EQ(file.SystemReads(), afterScan);
    const long long middle = document.imageData[1] + 30000; // long out of the recent blocks
    ASSERT_EQ(std::string(piece, file.Read(middle, piece, sizeof piece)),
              document.bytes.substr(static_cast<size_t>(middle), sizeof piece));
    // Exactly one more read shows that the middle of an image was not kept. It also shows that the
    // counter does move, which gives the equality above its meaning.
    EXPECT_EQ(file.SystemReads(), afterScan + 1);

    // Parsing the document and counting its pages asks for no more.
    PdfInput parsed(dir / "d.pdf", PdfInput::Recovery::Allowed);
    parsed.Parse();
    const long long parsedAfterScan = parsed.File().Bytes().SystemReads();
    EXPECT_EQ(CountPages(parsed.Objects(), parsed.Trailer()), 40);
    // The walk visits 40 page objects spread over more than two megabytes; reading each from the
    // file again would go well past the two reads allowed.
    EXPECT_LE(parsed.File().Bytes().SystemReads(), parsedAfterScan + 2);
}

// Structure beyond the budget is read from the file as before; what was
// kept stays within it.
TEST(StructureRecorderTest, StructureBeyondTheBudgetIsNotKept)
{
    TempDir dir;
    std::string bytes;
    // The file holds small objects and no streams, so all of it counts as structure, three times
    // what the budget can take.
    for (int i = 1; bytes.size() < 3 * bytes::CachedFile::kStructureBudget; ++i)
        bytes += std::to_string(i) + " 0 obj\n<< /Type /Annot /Rect [0 0 10 10] /Contents (note " + std::to_string(i) +
                 ") >>\nendobj\n";
    WriteFile(dir / "d.pdf", bytes);
    const InputFile input(dir / "d.pdf");
    ScanBeforeParsing(input);
    bytes::CachedFile& file = input.Bytes();
    const long long afterScan = file.SystemReads();
    char piece[100];
    EXPECT_EQ(file.Read(1000, piece, sizeof piece), sizeof piece);
    EXPECT_EQ(file.SystemReads(), afterScan);
    // Twice the budget into the file, the budget has long been used up, so this place has to come
    // from the file, at the cost of one read.
    const auto late = static_cast<long long>(2 * bytes::CachedFile::kStructureBudget);
    ASSERT_EQ(std::string(piece, file.Read(late, piece, sizeof piece)),
              bytes.substr(static_cast<size_t>(late), sizeof piece));
    EXPECT_EQ(file.SystemReads(), afterScan + 1);
    // The budget has to be nearly used up at the end. Recording that gave up early, with much room
    // left, would pass the checks above but fail here.
    EXPECT_LT(file.StructureRoom(), bytes::CachedFile::kStructurePieceCost + 1000);
}

TEST(KeywordFinderTest, FindsEveryOccurrenceWhateverThePieces)
{
    const std::string text = "/Encrypt 1 0 R /Encrypt/Encrypt% /Encrypt";
    std::vector<long long> expected;
    // The search goes on one byte after each hit, so the two keywords that touch each other in the
    // middle are both expected.
    for (size_t at = text.find("/Encrypt"); at != std::string::npos; at = text.find("/Encrypt", at + 1))
        expected.push_back(static_cast<long long>(at));
    // Piece lengths from one byte to the whole text cut the keyword at each possible place. The
    // offset reported must be where the keyword began, even if that was several pieces earlier.
    for (size_t piece = 1; piece <= text.size(); ++piece) {
        // The finder carries a partly matched keyword from one piece to the next, so each piece
        // length needs a new one.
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
    // The refusals cover the limits as well as the syntax: a generation has to fit in 16 bits, so
    // 70000 is too large, and 99999999999 does not fit in a 32-bit object number. "12 0 RG" fails
    // because R has to be a word of its own.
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
    // Headers inside a comment and a string are found too, at offsets 21 and 43. The search looks
    // at bytes without their context, so a caller cannot take a hit as proof of a real object.
    std::string bytes = "1 0 obj\n<<>>\nendobj\n%4 0 obj in a comment\n(5 0 obj)";
    // Padding up to 7 bytes before the boundary puts the 6 bytes "12\r\n3 " and the "o" at the end
    // of the first block, and "bj" at the start of the second.
    bytes += std::string(bytes::CachedFile::kBlockSize - bytes.size() - 7, ' '); // "obj" split between blocks
    // "objects" goes on after the keyword and "x3" does not start with a number, so neither
    // counts. The last header ends with the file and is still found.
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

// A header where the table says an object starts: exactly there, blanks
// between its parts, and a delimiter or blank after "obj".
TEST(ObjectSyntaxTest, ReadsAHeaderOnlyWhereItStarts)
{
    struct HeaderCase
    {
        const char* text;
        std::optional<std::pair<unsigned, unsigned>> reference;
        // Counted from the start of `text` to the byte right after "obj", before any blank: "12 0
        // obj" gives 8. Not looked at where no header is expected.
        long long valueOffset;
    };
    const std::vector<HeaderCase> cases = {
        {"12 0 obj\n<<>>", std::make_pair(12u, 0u), 8},
        {"7\r\n3\tobj<<>>", std::make_pair(7u, 3u), 8},
        {"5 0 obj%c\n", std::make_pair(5u, 0u), 7},
        {" 12 0 obj\n", std::nullopt, 0},
        {"12 0 object\n", std::nullopt, 0},
        {"12 0obj\n", std::nullopt, 0},
        {"12 0 obj", std::nullopt, 0}, // the file ends
        {"99999999999 0 obj\n", std::nullopt, 0},
        {"12 70000 obj\n", std::nullopt, 0},
        {"12 0 R\n", std::nullopt, 0},
    };
    TempDir dir;
    for (const HeaderCase& c : cases) {
        WriteFile(dir / "h.pdf", std::string("%PDF-1.7\n") + c.text);
        bytes::CachedFile file(dir / "h.pdf");
        // "%PDF-1.7\n" is 9 bytes long, so the text under test starts at offset 9. A leading blank
        // there is refused, although a search through the file would find the header one byte
        // later.
        const std::optional<bytes::ObjectHeader> header = bytes::HeaderStartingAt(file, 9);
        ASSERT_EQ(header.has_value(), c.reference.has_value()) << c.text;
        if (header) {
            EXPECT_EQ(header->reference, PoDoFo::PdfReference(c.reference->first, c.reference->second)) << c.text;
            EXPECT_EQ(header->valueOffset, 9 + c.valueOffset) << c.text;
        }
    }
}

struct ValueCase
{
    const char* bytes;
    // "ref N" stands for a /Kids that is itself a reference instead of an array.
    const char* kids; // the references /Kids holds, "none" without /Kids, "fails" when it does not parse
};

// How a page tree node's /Kids reads: strings, comments and nested values
// that look like /Kids are stepped over, names are unescaped, and only
// "N G R" makes a reference.
TEST(ValueSyntaxTest, FindsKidsOnlyWhereTheSyntaxPutsThem)
{
    // Some results need a second look: #69 is "i", so /K#69ds is /Kids, while <4B696473> spells
    // "Kids" but is a string and no key. When the key occurs twice the later entry counts. An
    // incomplete escape such as /K#6 makes the whole object fail, and not just that entry.
    const std::vector<ValueCase> cases = {
        {"4 0 obj\n<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>\nendobj\n", "5 6"},
        {"4 0 obj<</Kids[5 0 R 6 0 R]>>endobj", "5 6"},
        {"4 0 obj << /K#69ds [7 0 R] >> endobj", "7"},
        {"4 0 obj << /T (/Kids [9 0 R] \\) >>) /Kids [7 0 R] >> endobj", "7"},
        {"4 0 obj << /T (a (nested) string) /X <4B696473> /Kids [7 0 R] >> endobj", "7"},
        {"4 0 obj << % /Kids [9 0 R]\n /Kids [7 0 R] >> endobj", "7"},
        {"4 0 obj << /Resources << /Kids [9 0 R] >> >> endobj", "none"},
        {"4 0 obj << /Kids [9 0 R] /Kids [7 0 R] >> endobj", "7"},
        {"4 0 obj << /Kids [5 0 RG 6 0 R 1.5 0 R true null] >> endobj", "6"},
        {"4 0 obj << /Kids 8 0 R >> endobj", "ref 8"},
        {"4 0 obj << /Type /Page >> endobj", "none"},
        {"5 0 obj << /Kids [7 0 R] >> endobj", "fails"},   // another number than the table's
        {"4 0 objx << >> endobj", "fails"},
        {"4 0 obj << /Kids [7 0 R >> endobj", "fails"},
        {"4 0 obj << /T (never closed /Kids [7 0 R] >> endobj", "fails"},
        {"4 0 obj << Kids [7 0 R] >> endobj", "fails"},
        {"4 0 obj << /K#6 [7 0 R] >> endobj", "fails"},
    };
    for (const ValueCase& c : cases) {
        const std::optional<bytes::ParsedValue> value = bytes::ParseObjectValue(c.bytes, PoDoFo::PdfReference(4, 0));
        std::string kids = "fails";
        if (value) {
            const bytes::ParsedValue* entry = value->Entry("Kids");
            if (!entry)
                kids = "none";
            else if (entry->kind == bytes::ParsedValue::Kind::Reference)
                kids = "ref " + std::to_string(entry->reference.ObjectNumber());
            else {
                kids.clear();
                // Items that are not references are passed over, which is how "5 0 RG 6 0 R 1.5 0
                // R true null" comes down to "6".
                for (const bytes::ParsedValue& item : entry->items)
                    if (item.kind == bytes::ParsedValue::Kind::Reference)
                        kids += (kids.empty() ? "" : " ") + std::to_string(item.reference.ObjectNumber());
            }
        }
        EXPECT_EQ(kids, c.kids) << c.bytes;
    }
    // The 300 arrays are properly closed, so it is the depth alone that makes the parse fail. Such
    // a limit keeps nested input from using up the stack.
    const std::string deep = "4 0 obj " + std::string(300, '[') + std::string(300, ']') + " endobj";
    EXPECT_FALSE(bytes::ParseObjectValue(deep, PoDoFo::PdfReference(4, 0)));
}

namespace {

// Each token as a letter for its kind and its text; "!" after a string
// that was not closed.
std::string Tokens(std::string_view text)
{
    // Indexed by the numeric value of Token::Kind, so the letters must stay in the order of that
    // enumeration; a kind inserted there shifts all that follow. Capital and small D and A are the
    // opening and closing brackets, and S is a stray delimiter.
    static const char kKinds[] = "EDdAaNLHWS";
    bytes::Lexer lexer(text);
    std::string out;
    for (;;) {
        const bytes::Token token = lexer.Next();
        if (token.kind == bytes::Token::Kind::End)
            return out;
        out += (out.empty() ? "" : " ") + std::string(1, kKinds[static_cast<int>(token.kind)]) +
               std::string(token.text) + (token.closed ? "" : "!");
    }
}

} // namespace

TEST(LexerTest, TokensEndWhereTheFormatEndsThem)
{
    // In "<4B zz>" the hex string ends, unclosed, at the first byte that is no hex digit; "zz"
    // then becomes a word and ">" a stray delimiter. "<>" by contrast is an empty string that is
    // properly closed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<</K#20 (a(b)c\\)d)<4B 69>[1 0 R]>>", "D<< N/K#20 L(a(b)c\\)d) H<4B 69> A[ W1 W0 WR a] d>>"},
        {"/A/B%c /C\n/D", "N/A N/B N/D"},
        {"(never closed \\", "L(never closed \\!"},
        {"<4B zz>", "H<4B ! Wzz S>"},
        {") } { > <>", "S) S} S{ S> H<>"},
        {"1.5 -3 true null endobj", "W1.5 W-3 Wtrue Wnull Wendobj"},
    };
    for (const auto& [text, tokens] : cases)
        EXPECT_EQ(Tokens(text), tokens) << text;

    // ReferenceAfter moves on only when it succeeds. After "12 0 R" the next token is 7, but the
    // failed attempt at 7 leaves the lexer in place, so 0 and "obj" come up as tokens of their
    // own.
    bytes::Lexer lexer("12 0 R 7 0 obj 5 x R");
    for (const char* expected : {"12 0", "none 7", "none 0", "none obj", "none 5"}) {
        const bytes::Token number = lexer.Next();
        const std::optional<PoDoFo::PdfReference> reference = lexer.ReferenceAfter(number);
        EXPECT_EQ(reference ? std::to_string(reference->ObjectNumber()) + " " +
                                  std::to_string(reference->GenerationNumber())
                            : "none " + std::string(number.text),
                  expected);
    }
}

// ISO 32000-1 7.3.4.2: PoDoFo's tokenizer reads several of these otherwise.
TEST(LexerTest, StringsHoldTheBytesTheFormatGives)
{
    // An unknown escape such as \m loses just its backslash, and a bare CR or CRLF becomes one LF.
    // An octal escape takes at most three digits, so \0053 is byte 5 followed by the character 3.
    // A backslash before a line break removes both.
    const std::vector<std::pair<std::string, std::string>> literals = {
        {"On \\markboth \\% 100\\%", "On markboth % 100%"},
        {"jedna\r\ndva\rtri\nctyri", "jedna\ndva\ntri\nctyri"},
        {"\\101\\7\\0053\\n\\r\\t\\b\\f", std::string("A\x07\x05" "3\n\r\t\b\f")},
        {"radek\\\r\npokracuje\\\nzde", "radekpokracujezde"},
        {"\\(\\)\\\\ (x)", "()\\ (x)"},
        {"konec \\", "konec "},
    };
    for (const auto& [inner, expected] : literals)
        EXPECT_EQ(bytes::LiteralStringBytes(inner), expected) << inner;
    // Blanks between the digits are skipped, and a last digit without a partner is completed with
    // 0: the final 7 is read as 70, the letter "p".
    EXPECT_EQ(bytes::HexStringBytes("4B 69\n64 7"), "Kidp");

    // What the lenient reader writes for PoDoFo's parser reads back as the
    // same bytes, whichever they are.
    std::string every;
    for (int byte = 1; byte < 256; ++byte)
        every += static_cast<char>(byte);
    // The loop above starts at 1, so the zero byte is tested by the second string. Its explicit
    // length of 10 is needed because a plain C string would end before that byte.
    for (const std::string& bytes : {every, std::string("\\m(\r\n)\\\\%\0z", 10), std::string()}) {
        const std::unique_ptr<PoDoFo::PdfVariant> read = ParseRepairedValue(bytes::LiteralStringOf(bytes));
        ASSERT_TRUE(read && read->IsString());
        EXPECT_EQ(exact_string::BytesOf(read->GetString()), bytes);
    }
}

TEST(LenientObjectReaderTest, RepairsWhatALenientReaderWould)
{
    struct LenientCase
    {
        const char* text;
        const char* repaired; // nullptr: no value
        bool complete;
    };
    // A stray "]" in place of a value becomes null, so that /C is still read as a key. `complete`
    // turns false where the value was cut off or part of it was dropped, as in "<4B zz>", but
    // stays true where stray delimiters were merely passed over.
    const std::vector<LenientCase> cases = {
        {"<< /A 1 /B ] /C (x) >> endobj", "<</A 1 /B null /C (x) >>", true},
        {"<< /T (On \\markboth\r\n) /N /a#20b >>", "<</T (On markboth\\n) /N /a#20b >>", true},
        {"<< /T (never closed", "<</T (never closed) >>", false},
        {"<< /H <4B zz> /K 2 >>", "<</H <4B> /K 2 >>", false},
        {"[1 0 R 2 0 obj", "[1 0 R 2 0]", false},
        {") ] << /Ok true >>", "<</Ok true >>", true},
        {"endobj", nullptr, true},
    };
    for (const LenientCase& c : cases) {
        const std::optional<LenientValue> value = ReadLenientValue(c.text);
        ASSERT_EQ(value.has_value(), c.repaired != nullptr) << c.text;
        if (value) {
            EXPECT_EQ(value->text, c.repaired) << c.text;
            EXPECT_EQ(value->complete, c.complete) << c.text;
            // The repaired text is meant for PoDoFo's own parser, so matching the expected text is
            // not enough; it must also parse.
            EXPECT_TRUE(ParseRepairedValue(value->text)) << value->text;
        }
    }
}

namespace {

std::string Deflate(const std::string& data)
{
    // compressBound gives the largest size the result can have, so one call to compress is enough.
    // That call sets `length` to the size really used, and the resize cuts off the rest.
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
    // One byte over the 150000 allowed for a stream. The work done before the refusal has to be
    // charged as well: the first call used little more than 100000 of 250000, so the next 100000
    // would otherwise still fit.
    EXPECT_EQ(bytes::InflateCapped(Deflate(std::string(150001, 'b')), budget).status, Status::OverLimit);
    EXPECT_EQ(bytes::InflateCapped(Deflate(text), budget).status, Status::OverLimit); // the sum is spent
    bytes::InflateBudget fresh(150000, 250000);
    const std::string compressed = Deflate(text);
    // Half of a valid stream ends before zlib reports its end, and this has to count as damage,
    // not as a shorter complete result. The new budget keeps the sum spent above from deciding the
    // outcome.
    const bytes::Inflated cut = bytes::InflateCapped(compressed.substr(0, compressed.size() / 2), fresh);
    EXPECT_EQ(cut.status, Status::Damaged);
    // The share per stream does not simply follow the input's size: 2500 bytes still get 16 MiB,
    // and 100 GiB get no more than 64 MiB.
    EXPECT_EQ(bytes::InflateBudget::ForInput(2500).PerStream(), 16u << 20);
    EXPECT_EQ(bytes::InflateBudget::ForInput(100LL << 30).PerStream(), 64u << 20);
}

TEST(FilterChainTest, EveryFilterDecodesAndEveryStageIsCharged)
{
    using Status = bytes::DecodedChain::Status;
    struct Case
    {
        std::vector<std::string> filters;
        std::string stored;
        Status status;
        std::string decoded;
    };
    const std::string lzwExample("\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01", 9); // the format's own example
    // Worked by hand: in "486>" the missing digit counts as 0, giving 48 60, or "H`". In the
    // run-length case 04 copies the next 5 bytes, FE repeats the next byte 257 - 254 = 3 times,
    // and 80 ends the data. In ASCII85 "z" is short for four zero bytes.
    const std::vector<Case> cases = {
        {{"ASCIIHexDecode"}, "48 65\n6C6c6F>", Status::Complete, "Hello"},
        {{"ASCIIHexDecode"}, "486>", Status::Complete, "H`"},
        {{"ASCIIHexDecode"}, "48x>", Status::Damaged, "H"},
        {{"ASCIIHexDecode"}, "48> 65", Status::Damaged, "H"}, // PoDoFo reads on past '>'
        // Damage before the last filter: what the later ones get depends on
        // the decoder, so nothing is known of their size.
        {{"ASCIIHexDecode", "FlateDecode"}, "78x9c>", Status::Undecided, "x"},
        {{"ASCII85Decode"}, "87cURD]i,\"Ebo7~>", Status::Complete, "Hello World"},
        {{"ASCII85Decode"}, "z~>", Status::Complete, std::string(4, '\0')},
        {{"RunLengthDecode"}, std::string("\x04Hello\xfe" "a\x80", 9), Status::Complete, "Helloaaa"},
        {{"LZWDecode"}, lzwExample, Status::Complete, "-----A---B"},
        {{"FlateDecode", "ASCIIHexDecode"}, Deflate("48656C6C6F>"), Status::Complete, "Hello"},
        {{"Crypt", "FlateDecode"}, Deflate("x"), Status::Complete, "x"},
        {{"FlateDecode"}, "not zlib", Status::Damaged, ""},
        {{"DCTDecode"}, "image", Status::Unsupported, "image"},
    };
    for (const Case& c : cases) {
        bytes::InflateBudget budget(1000, 2000);
        const bytes::DecodedChain decoded = bytes::DecodeChain(c.stored, c.filters, budget);
        EXPECT_EQ(decoded.status, c.status) << c.filters.front();
        // Where damage is expected and no decoded bytes are listed, the test leaves open what data
        // comes back and checks just the status.
        if (c.status != Status::Damaged || !c.decoded.empty()) {
            EXPECT_EQ(decoded.data, c.decoded) << c.filters.front();
        }
    }

    // Run-length and hex both expand past one stream's share; a chain's
    // stages are summed in the total.
    std::string repeats;
    for (int i = 0; i < 10; ++i)
        repeats += std::string("\x81" "a", 2); // 128 of 'a' each
    bytes::InflateBudget budget(1000, 3000);
    // 20 stored bytes expand to 10 * 128 = 1280. That is over the 1000 for one stream, although
    // the total of 3000 would have held it.
    EXPECT_EQ(bytes::DecodeChain(repeats, {"RunLengthDecode"}, budget).status, Status::OverLimit);
    bytes::InflateBudget total(1000, 1500);
    const std::string hex(1800, '6');
    EXPECT_EQ(bytes::DecodeChain(Deflate(hex.substr(0, 900)), {"FlateDecode", "ASCIIHexDecode"}, total).status,
              Status::Complete); // 900 + 450 charged
    // The chain above left 1500 - 1350 = 150 of the total, so 400 bytes are refused even though
    // they are well under the 1000 for one stream.
    EXPECT_EQ(bytes::DecodeChain(Deflate(hex.substr(0, 400)), {"FlateDecode"}, total).status, Status::OverLimit);
}

TEST(FilterChainTest, NamesComeFromTheDictionaryOrItsText)
{
    PoDoFo::PdfDictionary dictionary;
    PoDoFo::PdfArray names;
    names.push_back(PoDoFo::PdfName("Fl"));
    names.push_back(PoDoFo::PdfName("AHx"));
    dictionary.AddKey(PoDoFo::PdfName::KeyFilter, names);
    // The short names come back as the full ones, so code that uses the list has one spelling to
    // deal with. The dictionary and the raw text must give the same list in the same order, since
    // the filters are applied in that order.
    const std::vector<std::string> expected{"FlateDecode", "ASCIIHexDecode"};
    EXPECT_EQ(bytes::FilterNames(dictionary), expected);
    EXPECT_EQ(bytes::FilterNames(std::string_view("<< /Type /ObjStm /Filter [/Fl/AHx] /N 3 >>")), expected);
    EXPECT_EQ(bytes::FilterNames(std::string_view("<</Filter/FlateDecode/Length 5>>")),
              std::vector<std::string>{"FlateDecode"});
    EXPECT_TRUE(bytes::FilterNames(std::string_view("<< /Length 5 >>")).empty());
}

TEST(StreamExtentTest, ALengthThatOverrunsEndsAtTheStreamsOwnEnd)
{
    // Data starts at 7, right after "stream\n"; 10 bytes of it.
    const std::string file = "stream\n0123456789\nendstream\nendobj\n2 0 obj\n<< >>\nstream\nxy\nendstream\n";
    struct Case
    {
        long long declared;
        long long bounded;
    };
    // With 30 the stream would end at 7 + 30 = 37, inside "2 0 obj". The bound is the first
    // "endstream" after the data, not the one of the next object, and the line break before it is
    // left out, hence 10 and not 11.
    const std::vector<Case> cases = {
        {10, 10},           // right
        {4, 4},             // short: left as declared
        {1LL << 40, 10},    // far past the file's end
        {30, 10},           // into the next object
        {0, 0},
        {-5, -5},           // the parser refuses it as it is
    };
    for (const Case& c : cases) {
        std::istringstream stream(file);
        PoDoFo::PdfInputDevice device(&stream);
        EXPECT_EQ(bytes::BoundedStreamLength(device, 7, c.declared), c.bounded) << c.declared;
    }
    // No "endstream" at all: the input's end.
    std::istringstream cut("stream\n0123456789");
    PoDoFo::PdfInputDevice device(&cut);
    // The input is 17 bytes long and the data starts at 7, which leaves 10.
    EXPECT_EQ(bytes::BoundedStreamLength(device, 7, 1000), 10);
}

TEST(EndGuardedDeviceTest, ASecondEmptyReadAtTheEndIsRefused)
{
    std::istringstream stream("abc");
    bytes::EndGuardedDevice device(&stream);
    char buffer[8];
    EXPECT_EQ(device.Read(buffer, sizeof buffer), 3);
    EXPECT_EQ(device.Read(buffer, sizeof buffer), 0); // the end, as a reader learns it
    // A reader that takes an empty read for a pause and tries again would otherwise go round for
    // ever at the end of a cut file.
    EXPECT_THROW(device.Read(buffer, sizeof buffer), PoDoFo::PdfError);
    // Reading past the end sets the fail bit of a standard stream, and a seek does nothing while
    // that is set, so Clear has to come before Seek.
    device.Clear();
    device.Seek(1);
    EXPECT_EQ(device.Read(buffer, sizeof buffer), 2); // a seek starts afresh
    // The first empty read after the seek returns 0 again instead of throwing, so the count of
    // empty reads was reset too.
    EXPECT_EQ(device.Read(buffer, sizeof buffer), 0);
}
