// How a document's objects are listed and held: most objects of a file
// read as it is stored are listed by the program (stored objects) rather
// than by PoDoFo's parser, and must read exactly as the parser reads them,
// decrypted alike when the file is encrypted; the walks over a large
// document hold no more of it than their limit.
#include "TestSupport.h"
#include "reading/DocumentInspection.h"
#include "reading/IncrementalUpdate.h"
#include "reading/LoadedObjectLimit.h"
#include "reading/MemberTraitsScan.h"
#include "reading/PdfInput.h"
#include "reading/SignatureDetection.h"
#include "reading/StoredObject.h"

#include "security/ExactString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace heslovna;
using namespace testing_support;
using namespace PoDoFo;

namespace {

struct Piece
{
    int number;
    int generation;
    std::string body; // between "N G obj" and "endobj"
};

std::string Entry(size_t offset, int generation)
{
    char row[32];
    std::snprintf(row, sizeof row, "%010zu %05d n \n", offset, generation);
    return row;
}

// A file with `pieces` (object 1 the catalog) and one table listing them all.
std::string Document(const std::vector<Piece>& pieces)
{
    std::string out = "%PDF-1.7\n";
    std::vector<std::string> rows;
    int size = 1;
    for (const Piece& piece : pieces)
        size = std::max(size, piece.number + 1);
    rows.assign(static_cast<size_t>(size), "0000000000 65535 f \n");
    for (const Piece& piece : pieces) {
        rows[static_cast<size_t>(piece.number)] = Entry(out.size(), piece.generation);
        out += std::to_string(piece.number) + " " + std::to_string(piece.generation) + " obj" + piece.body + "endobj\n";
    }
    const size_t table = out.size();
    out += "xref\n0 " + std::to_string(size) + "\n";
    for (const std::string& row : rows)
        out += row;
    return out + "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) +
           "\n%%EOF\n";
}

// The same objects, the last `compressed` of them in an object stream, listed
// by a cross-reference stream.
std::string DocumentWithObjectStream(const std::vector<Piece>& direct, const std::vector<Piece>& compressed)
{
    std::string out = "%PDF-1.7\n";
    std::vector<std::pair<int, std::string>> rows; // number, 7-byte row
    auto row = [](int type, size_t second, int third) {
        std::string bytes(7, '\0');
        bytes[0] = static_cast<char>(type);
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(1 + i)] = static_cast<char>((second >> (8 * (3 - i))) & 0xff);
        bytes[5] = static_cast<char>((third >> 8) & 0xff);
        bytes[6] = static_cast<char>(third & 0xff);
        return bytes;
    };
    for (const Piece& piece : direct) {
        rows.emplace_back(piece.number, row(1, out.size(), piece.generation));
        out += std::to_string(piece.number) + " 0 obj\n" + piece.body + "endobj\n";
    }
    const int container = 40;
    std::string index;
    std::string bodies;
    for (size_t i = 0; i < compressed.size(); ++i) {
        index += std::to_string(compressed[i].number) + " " + std::to_string(bodies.size()) + " ";
        bodies += compressed[i].body + "\n";
        rows.emplace_back(compressed[i].number, row(2, container, static_cast<int>(i)));
    }
    const std::string data = index + bodies;
    rows.emplace_back(container, row(1, out.size(), 0));
    out += std::to_string(container) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(compressed.size()) +
           " /First " + std::to_string(index.size()) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream\nendobj\n";
    const int xref = 41;
    rows.emplace_back(xref, row(1, out.size(), 0));
    std::sort(rows.begin(), rows.end());
    std::string table;
    std::string indexes;
    for (const auto& [number, bytes] : rows) {
        table += bytes;
        indexes += std::to_string(number) + " 1 ";
    }
    const size_t at = out.size();
    out += std::to_string(xref) + " 0 obj\n<< /Type /XRef /Size 42 /Root 1 0 R /W [1 4 2] /Index [" + indexes +
           "] /Length " + std::to_string(table.size()) + " >>\nstream\n" + table + "\nendstream\nendobj\n";
    return out + "startxref\n" + std::to_string(at) + "\n%%EOF\n";
}

// An object as text, with its stream's data.
std::string Described(PdfObject& object)
{
    // Reading the data first: PoDoFo then puts the data's length into /Length.
    const bool stream = object.HasStream();
    std::string text = Serialized(object);
    if (stream) {
        char* data = nullptr;
        pdf_long length = 0;
        // Through the const accessor: the other one marks the object changed.
        static_cast<const PdfObject&>(object).GetStream()->GetCopy(&data, &length);
        text += " | " + std::string(data, static_cast<size_t>(length));
        std::free(data);
    }
    return text;
}

// Every string as a hex string of its exact bytes, without the AES-256
// padding PoDoFo's parser leaves on the strings it decrypts when `unpad`:
// values compared, not how they are written.
void CanonicalStrings(PdfObject& object, bool unpad)
{
    if (object.IsString() || object.IsHexString()) {
        std::string bytes = exact_string::BytesOf(object.GetString());
        const size_t padding = bytes.empty() ? 0 : static_cast<unsigned char>(bytes.back());
        // PKCS#7 padding only: n bytes of value n (an unencrypted binary
        // string, such as a cross-reference stream's /ID, may end in one).
        const bool padded = unpad && bytes.size() % 16 == 0 && padding >= 1 && padding <= 16 &&
                            bytes.find_first_not_of(static_cast<char>(padding), bytes.size() - padding) == std::string::npos;
        if (padded)
            bytes.resize(bytes.size() - padding);
        object = PdfObject(exact_string::ForWriting(bytes));
    } else if (object.IsArray()) {
        for (PdfObject& item : object.GetArray())
            CanonicalStrings(item, unpad);
    } else if (object.IsDictionary()) {
        for (auto& entry : object.GetDictionary().GetKeys())
            CanonicalStrings(*entry.second, unpad);
    }
}

std::string CanonicalOrError(PdfObject& object, bool unpad)
{
    try {
        PdfObject copy(object);
        if (object.HasStream())
            static_cast<const PdfObject&>(object).GetStream();
        const std::string data = object.HasStream() ? Described(object).substr(Serialized(object).size()) : "";
        CanonicalStrings(copy, unpad);
        return Serialized(copy) + data;
    } catch (const PdfError& e) {
        return std::string("error ") + PdfError::ErrorName(e.GetError());
    }
}

size_t StoredObjects(PdfVecObjects& objects)
{
    size_t stored = 0;
    for (const PdfObject* object : objects)
        stored += dynamic_cast<const StoredObject*>(object) != nullptr;
    return stored;
}

const std::vector<Piece> kPages = {
    {1, 0, "\n<< /Type /Catalog /Pages 2 0 R >>\n"},
    {2, 0, "\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"},
    {3, 0, "\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>\n"},
};

struct ListingCase
{
    const char* name;
    std::vector<Piece> pieces; // besides kPages
};

class HandedOverObjectTest : public ::testing::TestWithParam<ListingCase>
{
};

} // namespace

// Each object the program lists reads as PoDoFo's parser reads it from the
// same file, value and stream data alike.
TEST_P(HandedOverObjectTest, ReadsAsTheParserReadsIt)
{
    TempDir dir;
    std::vector<Piece> pieces = kPages;
    pieces.insert(pieces.end(), GetParam().pieces.begin(), GetParam().pieces.end());
    const fs::path path = dir / "in.pdf";
    WriteFile(path, Document(pieces));

    PdfVecObjects expected;
    expected.SetAutoDelete(true);
    PdfParser parser(&expected);
    parser.ParseFile(path.c_str(), false);

    PdfInput input(path, PdfInput::Recovery::Allowed);
    ASSERT_EQ(input.Parse(), PdfInput::ReadResult::Read);
    EXPECT_EQ(StoredObjects(input.Objects()), pieces.size());
    for (PdfObject* object : expected) {
        PdfObject* ours = input.Objects().GetObject(object->Reference());
        ASSERT_NE(ours, nullptr) << object->Reference().ToString();
        EXPECT_EQ(Described(*ours), Described(*object)) << object->Reference().ToString();
        // Read again after being let go of: the same.
        ReleaseRead(*ours, false);
        EXPECT_TRUE(NotReadYet(ours)) << object->Reference().ToString();
        EXPECT_EQ(Described(*ours), Described(*object)) << object->Reference().ToString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Objects, HandedOverObjectTest,
    ::testing::Values(
        ListingCase{"Content", {{4, 0, "\n<< /Length 12 >>\nstream\nBT (a) Tj ET\nendstream\n"}}},
        ListingCase{"IndirectLengthAfterTheStream",
                    {{4, 0, "\n<< /Length 5 0 R >>\nstream\nBT (b) Tj ET\nendstream\n"}, {5, 0, "\n12\n"}}},
        ListingCase{"BlanksAfterTheStreamKeyword", {{4, 0, "\n<< /Length 12 >>\nstream   \r\nBT (c) Tj ET\nendstream\n"}}},
        ListingCase{"NoBlankAfterObj", {{4, 0, "<</Length 12>>stream\nBT (d) Tj ET\nendstream\n"}, {5, 0, "(text)"}}},
        ListingCase{"EmptyObject", {{4, 0, "\n<< /Length 0 >>\nstream\n\nendstream\n"}, {5, 0, "\n"}}},
        ListingCase{"LaterGeneration",
                    {{4, 0, "\n<< /Length 12 >>\nstream\nBT (e) Tj ET\nendstream\n"}, {6, 3, "\n[1 (x) /N 6 3 R]\n"}}},
        ListingCase{"StringsAndNesting",
                    {{4, 0, "\n<< /Length 12 >>\nstream\nBT (f) Tj ET\nendstream\n"},
                     {7, 0, "\n<< /A (endobj \\) stream) /B <656e646f626a> /C [<< /D [[1] 2.5] >>] % note\n>>\n"}}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

namespace {

struct EncryptedCase
{
    const char* name;
    const char* qpdfArguments; // user password "u"
    // Applied to the encrypted file's bytes.
    void (*damage)(std::string& bytes);
    bool aes256 = false;
    bool clearMetadata = false;
};

class EncryptedObjectTest : public ::testing::TestWithParam<EncryptedCase>
{
};

// The outline's dictionary no longer reads ("]]" where it closes), its
// length and every offset unchanged.
void SpoilOutlines(std::string& bytes)
{
    const size_t outlines = bytes.find("/Type /Outlines");
    ASSERT_NE(outlines, std::string::npos);
    const size_t close = bytes.find(">>", outlines);
    bytes.replace(close, 2, "]]");
}

} // namespace

// An encrypted file's objects listed by the program decrypt as the
// parser's own do (strings and stream data alike, before any repair, but
// without the AES-256 padding the parser leaves on strings), the
// same objects are listed (one whose value does not read is left out, as
// the parser leaves it out), and a cross-reference stream is read as it is
// stored.
TEST_P(EncryptedObjectTest, DecryptsAsTheParserDecrypts)
{
    TempDir dir;
    WriteSamplePdf(dir / "plain.pdf", SampleOptions{3, "1.5", true});
    const fs::path path = dir / "locked.pdf";
    const CommandResult made = RunCommand(std::string("qpdf --allow-weak-crypto ") + GetParam().qpdfArguments + " " +
                                          Quote(dir / "plain.pdf") + " " + Quote(path));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    if (GetParam().damage) {
        std::string bytes = ReadFile(path);
        GetParam().damage(bytes);
        WriteFile(path, bytes);
    }

    PdfVecObjects expected;
    expected.SetAutoDelete(true);
    PdfParser parser(&expected);
    try {
        parser.ParseFile(path.c_str(), true);
    } catch (const PdfError& e) {
        ASSERT_EQ(e.GetError(), ePdfError_InvalidPassword);
        parser.SetPassword("u");
    }

    PdfInput input(path, PdfInput::Recovery::Off);
    ASSERT_EQ(input.Parse(), PdfInput::ReadResult::PasswordNeeded);
    ASSERT_EQ(input.SetPassword("u"), PdfInput::ReadResult::Read);
    EXPECT_GT(StoredObjects(input.Objects()), 0u);
    std::vector<std::string> listed;
    std::vector<std::string> expectedListed;
    for (PdfObject* object : input.Objects())
        listed.push_back(object->Reference().ToString());
    for (PdfObject* object : expected) {
        expectedListed.push_back(object->Reference().ToString());
        PdfObject* ours = input.Objects().GetObject(object->Reference());
        if (!ours)
            continue;
        // A cross-reference stream's strings are not encrypted: its /ID
        // keeps a last byte that looks like padding (one run in 256).
        const bool crossReferenceStream = object->IsDictionary() &&
                                          object->GetDictionary().GetKey(PdfName::KeyType) &&
                                          object->GetDictionary().GetKey(PdfName::KeyType)->IsName() &&
                                          object->GetDictionary().GetKey(PdfName::KeyType)->GetName() == PdfName("XRef");
        const std::string parsers = CanonicalOrError(
            *object, GetParam().aes256 && !crossReferenceStream && dynamic_cast<StoredObject*>(ours) != nullptr);
        // Clear metadata is read as stored by the repairs; before them the
        // parser's AES reading of it fails, ours may read nothing.
        if (parsers.rfind("error", 0) == 0 && GetParam().clearMetadata)
            continue;
        EXPECT_EQ(CanonicalOrError(*ours, false), parsers) << object->Reference().ToString();
        ReleaseRead(*ours, false);
        EXPECT_EQ(CanonicalOrError(*ours, false), parsers) << object->Reference().ToString();
    }
    EXPECT_EQ(listed, expectedListed);
}

INSTANTIATE_TEST_SUITE_P(
    Encryptions, EncryptedObjectTest,
    ::testing::Values(EncryptedCase{"Rc4Of40Bits", "--encrypt u o 40 --", nullptr},
                      EncryptedCase{"Rc4Of128Bits", "--encrypt u o 128 --use-aes=n --", nullptr},
                      EncryptedCase{"Aes128", "--encrypt u o 128 --use-aes=y --", nullptr},
                      EncryptedCase{"Aes128ClearMetadata", "--encrypt u o 128 --use-aes=y --cleartext-metadata --",
                                    nullptr, false, true},
                      EncryptedCase{"Aes256", "--encrypt u o 256 --", nullptr, true},
                      EncryptedCase{"Aes256ObjectStreams", "--object-streams=generate --encrypt u o 256 --", nullptr,
                                    true},
                      EncryptedCase{"Aes128ObjectThatDoesNotRead", "--encrypt u o 128 --use-aes=y --", SpoilOutlines}),
    [](const ::testing::TestParamInfo<EncryptedCase>& info) { return std::string(info.param.name); });

// Objects in an object stream are read by the program from the stream's
// data and held in memory; the stream itself is not listed, as the parser
// does not list it either.
TEST(ObjectListingTest, ObjectStreamMembersAreHeldAndTheirStreamIsNotListed)
{
    TempDir dir;
    const fs::path path = dir / "in.pdf";
    WriteFile(path, DocumentWithObjectStream({kPages[0], kPages[1], {4, 0, "<< /Length 12 >>\nstream\nBT (g) Tj ET\nendstream\n"}},
                                             {{3, 0, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
                                              {5, 0, "<< /Producer (test) >>"}}));
    PdfInput input(path, PdfInput::Recovery::Allowed);
    ASSERT_EQ(input.Parse(), PdfInput::ReadResult::Read);
    EXPECT_EQ(CountPages(input.Objects(), input.Trailer()), 1);
    for (const int number : {1, 2, 4})
        EXPECT_NE(dynamic_cast<StoredObject*>(input.Objects().GetObject(PdfReference(number, 0))), nullptr) << number;
    for (const int number : {3, 5})
        EXPECT_EQ(dynamic_cast<StoredObject*>(input.Objects().GetObject(PdfReference(number, 0))), nullptr) << number;
    EXPECT_EQ(input.Objects().GetObject(PdfReference(40, 0)), nullptr);
    EXPECT_NE(Described(*input.Objects().GetObject(PdfReference(5, 0))).find("(test)"), std::string::npos);
    EXPECT_NE(Described(*input.Objects().GetObject(PdfReference(4, 0))).find("BT (g) Tj ET"), std::string::npos);
}

// A page tree whose nodes are packed is walked by the kids their bytes
// give: after the page count and the signature search the root is still
// unread (a root of 200 000 kids would be parsed into 40 MB of values).
TEST(ObjectListingTest, PackedPageTreeNodesAreWalkedUnread)
{
    TempDir dir;
    const fs::path path = dir / "in.pdf";
    WriteFile(path, DocumentWithObjectStream(
                        {kPages[0], {4, 0, "<< /Length 12 >>\nstream\nBT (g) Tj ET\nendstream\n"}},
                        {{2, 0, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 3 >>"},
                         {6, 0, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 5 0 R] /Count 2 >>"},
                         {3, 0, "<< /Type /Page /Parent 6 0 R /Contents 4 0 R >>"},
                         {5, 0, "<< /Type /Page /Parent 6 0 R /Contents 4 0 R >>"},
                         {7, 0, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [8 0 R] >>"},
                         {8, 0, "<< /Subtype /Widget /FT /Sig /V << /Type /Sig /Contents <00> >> >>"}}));
    PdfInput input(path, PdfInput::Recovery::Allowed);
    ASSERT_EQ(input.Parse(), PdfInput::ReadResult::Read);
    EXPECT_EQ(CountPages(input.Objects(), input.Trailer()), 3);
    LoadedObjectLimit limit;
    EXPECT_TRUE(HasSignedField(input.Objects(), input.Trailer(), limit));
    for (const int number : {2, 6})
        EXPECT_TRUE(NotReadYet(input.Objects().GetObject(PdfReference(number, 0)))) << number;
}

namespace {

class LimitTest : public ::testing::TestWithParam<const char*> // qpdf's encryption, or none
{
};

} // namespace

// A page tree larger than the limit: after the walks only what the limit
// allows stays read, and the walks still see every page, also a signed
// widget on the last one; an encrypted copy of it too, whose objects are
// each read once as they are listed.
TEST_P(LimitTest, WalksHoldNoMoreThanTheirLimit)
{
    constexpr int kPageCount = 5000; // about 60 000 values of page dictionaries
    std::vector<Piece> pieces = {{1, 0, "\n<< /Type /Catalog /Pages 2 0 R >>\n"}};
    std::string kids;
    for (int i = 0; i < kPageCount; ++i)
        kids += std::to_string(10 + i) + " 0 R ";
    pieces.push_back({2, 0, "\n<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPageCount) + " >>\n"});
    pieces.push_back({3, 0, "\n<< /FT /Sig /V 4 0 R /Subtype /Widget /Rect [0 0 0 0] >>\n"});
    pieces.push_back({4, 0, "\n<< /Type /Sig /Contents <00> >>\n"});
    pieces.push_back({5, 0, "\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n"});
    pieces.push_back({6, 0, "\n<< /Length 12 >>\nstream\nBT (h) Tj ET\nendstream\n"});
    for (int i = 0; i < kPageCount; ++i)
        pieces.push_back({10 + i, 0,
                          "\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> "
                          ">> /Contents 6 0 R" +
                              std::string(i + 1 == kPageCount ? " /Annots [3 0 R] /PieceInfo (posledni strana)" : "") +
                              " >>\n"});
    TempDir dir;
    fs::path path = dir / "in.pdf";
    WriteFile(path, Document(pieces));
    if (GetParam()) {
        const CommandResult made =
            RunCommand(std::string("qpdf --encrypt u o ") + GetParam() + " -- " + Quote(path) + " " + Quote(dir / "locked.pdf"));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        path = dir / "locked.pdf";
    }

    PdfInput input(path, PdfInput::Recovery::Allowed);
    PdfInput::ReadResult read = input.Parse();
    if (GetParam() && read == PdfInput::ReadResult::PasswordNeeded)
        read = input.SetPassword("u");
    ASSERT_EQ(read, PdfInput::ReadResult::Read);
    LoadedObjectLimit& limit = input.LoadedObjects();
    EXPECT_EQ(CountPages(input.Objects(), input.Trailer(), limit), kPageCount);
    EXPECT_TRUE(HasSignedField(input.Objects(), input.Trailer(), limit));
    EXPECT_EQ(ReachableFromTrailer(input.Objects(), input.Trailer(), limit).references.Size(), kPageCount + 6u);
    // The page tree's root, read (and kept) by every walk, names the pages.
    const PdfObject* root = input.Objects().GetObject(input.Trailer().GetDictionary().GetKey(PdfName("Root"))->GetReference());
    const PdfObject* pages = input.Objects().GetObject(root->GetDictionary().GetKey(PdfName("Pages"))->GetReference());
    size_t pagesRead = 0;
    for (const PdfObject& kid : pages->GetDictionary().GetKey(PdfName("Kids"))->GetArray())
        pagesRead += !NotReadYet(input.Objects().GetObject(kid.GetReference()));
    // Each page has 12 values; other objects take some of the limit (the
    // page tree's root alone 5 000, and in an encrypted file whatever was
    // listed before the pages, at most as much again as the pages).
    constexpr size_t kRootValues = 5000;
    EXPECT_LE(pagesRead, LoadedObjectLimit::kValuesKept / 12);
    EXPECT_GE(pagesRead, (LoadedObjectLimit::kValuesKept - kRootValues) / 24);

    // The last page, let go of by the walks, is read again: its string as
    // it was before encryption (without AES-256's padding).
    PdfObject* last = input.Objects().GetObject(pages->GetDictionary().GetKey(PdfName("Kids"))->GetArray().back().GetReference());
    ASSERT_TRUE(NotReadYet(last));
    // Walked again, what was let go of unchanged is known without reading
    // it again (only the signed widget's chain is read for its values).
    const size_t reads = limit.Reads();
    EXPECT_EQ(ReachableFromTrailer(input.Objects(), input.Trailer(), limit).references.Size(), kPageCount + 6u);
    EXPECT_EQ(CountPages(input.Objects(), input.Trailer(), limit), kPageCount);
    EXPECT_TRUE(HasSignedField(input.Objects(), input.Trailer(), limit));
    EXPECT_LE(limit.Reads() - reads, 3u);
    EXPECT_TRUE(NotReadYet(last));
    const PdfString& text = last->GetDictionary().GetKey(PdfName("PieceInfo"))->GetString();
    EXPECT_EQ(std::string(text.GetString(), static_cast<size_t>(text.GetLength())), "posledni strana");
}

INSTANTIATE_TEST_SUITE_P(Documents, LimitTest, ::testing::Values(nullptr, "256 --", "128 --use-aes=y --"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(!info.param ? "Plain" : info.index == 1 ? "Aes256" : "Aes128");
                         });

// PoDoFo's parse reads the catalog as it ends; a catalog that does not
// read sends the file to be rebuilt by scanning, also when the program
// lists the catalog itself.
TEST(ObjectListingTest, ACatalogThatDoesNotReadIsRebuiltAsBefore)
{
    std::vector<Piece> pieces = kPages;
    pieces[0].body = "\n<< /Type /Catalog /Pages 2 0 R \x97Outlines 5 0 R >>\n";
    pieces.push_back({4, 0, "\n<< /Length 12 >>\nstream\nBT (i) Tj ET\nendstream\n"});
    pieces.push_back({5, 0, "\n<< /Type /Outlines /Count 0 >>\n"});
    TempDir dir;
    const fs::path path = dir / "in.pdf";
    WriteFile(path, Document(pieces));
    PdfInput input(path, PdfInput::Recovery::Allowed);
    ASSERT_EQ(input.Parse(), PdfInput::ReadResult::Read);
    EXPECT_TRUE(input.Reconstructed());
    EXPECT_EQ(CountPages(input.Objects(), input.Trailer()), 1);
}

// A hybrid file: the classic table leaves out the page's object, which the
// cross-reference stream its /XRefStm names has in an object stream. The
// parser reads it from there, as before.
TEST(ObjectListingTest, AHybridFileKeepsItsCompressedObjects)
{
    std::string out = "%PDF-1.5\n";
    std::vector<size_t> offsets(8, 0);
    auto object = [&](int number, const std::string& body) {
        offsets[static_cast<size_t>(number)] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(4, "<< /Length 12 >>\nstream\nBT (j) Tj ET\nendstream");
    const std::string index = "3 0 ";
    const std::string data = index + "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>";
    object(5, "<< /Type /ObjStm /N 1 /First " + std::to_string(index.size()) + " /Length " +
                  std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    // The stream lists object 3 (in object stream 5, index 0) and itself.
    std::string rows;
    auto row = [&](int type, size_t second, int third) {
        rows += static_cast<char>(type);
        for (int i = 3; i >= 0; --i)
            rows += static_cast<char>((second >> (8 * i)) & 0xff);
        rows += static_cast<char>(third);
    };
    row(2, 5, 0);
    const size_t streamAt = out.size();
    row(1, streamAt, 0);
    object(6, "<< /Type /XRef /Size 7 /W [1 4 1] /Index [3 1 6 1] /Length " + std::to_string(rows.size()) +
                  " >>\nstream\n" + rows + "\nendstream");
    const size_t table = out.size();
    out += "xref\n0 3\n0000000000 65535 f \n" + Entry(offsets[1], 0) + Entry(offsets[2], 0) + "4 3\n";
    for (int number = 4; number <= 6; ++number)
        out += Entry(offsets[static_cast<size_t>(number)], 0);
    out += "trailer\n<< /Size 7 /Root 1 0 R /XRefStm " + std::to_string(streamAt) + " >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    TempDir dir;
    const fs::path path = dir / "in.pdf";
    WriteFile(path, out);
    PdfInput input(path, PdfInput::Recovery::Allowed);
    ASSERT_EQ(input.Parse(), PdfInput::ReadResult::Read);
    EXPECT_FALSE(input.Reconstructed());
    EXPECT_EQ(CountPages(input.Objects(), input.Trailer()), 1);
    const PdfObject* page = input.Objects().GetObject(PdfReference(3, 0));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(Described(*const_cast<PdfObject*>(page)).find("/Contents 4 0 R"), std::string::npos);
}

// The trailer the parser reads now comes from the program's update; the
// file identifier in it must read as the file's own does, also when its
// bytes begin like a byte order mark (which PoDoFo reads as text).
TEST(ObjectListingTest, TheIdentifierReadsAsTheFilesOwn)
{
    for (const std::string& first : {std::string("\xFE\xFF" "0123456789abcd", 16),
                                     std::string("\xFF\xFE" "0123456789abcd", 16),
                                     std::string("\xFF\xFE" "0123456789abc", 15), std::string("plain\0id", 8)}) {
        std::string hex;
        for (const char c : first) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
            hex += digits;
        }
        std::vector<Piece> pieces = kPages;
        pieces.push_back({4, 0, "\n<< /Length 0 >>\nstream\n\nendstream\n"});
        std::string bytes = Document(pieces);
        const size_t root = bytes.rfind("/Root 1 0 R");
        bytes.insert(root, "/ID [<" + hex + "> <" + hex + ">] ");
        TempDir dir;
        const fs::path path = dir / "in.pdf";
        WriteFile(path, bytes);

        PdfVecObjects expected;
        PdfParser parser(&expected);
        parser.ParseFile(path.c_str(), true);
        const PdfString& own = parser.GetTrailer()->GetDictionary().GetKey(PdfName("ID"))->GetArray()[0].GetString();

        PdfInput input(path, PdfInput::Recovery::Allowed);
        ASSERT_EQ(input.Parse(), PdfInput::ReadResult::Read) << hex;
        EXPECT_EQ(StoredObjects(input.Objects()), pieces.size()) << hex;
        const PdfObject* read = FirstIdentifierIn(&input.Trailer());
        ASSERT_NE(read, nullptr) << hex;
        EXPECT_EQ(read->GetString().IsUnicode(), own.IsUnicode()) << hex;
        EXPECT_EQ(std::string(read->GetString().GetString(), static_cast<size_t>(read->GetString().GetLength())),
                  std::string(own.GetString(), static_cast<size_t>(own.GetLength())))
            << hex;
    }
}

// A member's traits read by the lexer are those PoDoFo's parse gives; what
// the two might read otherwise is left to the parse.
TEST(ObjectListingTest, MemberTraitsReadByTheLexerAreTheParsersOwn)
{
    const struct
    {
        const char* member;
        bool scanned;
    } cases[] = {
        {"<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R] /Annots [7 0 R] /Rotate -90 /UserUnit .5 >>", true},
        {"<</Kids[3 0 R 4 0 R]/Count 2>>", true},
        {"<< /FT /Sig /V << /Type /Sig /Contents <00AB cd> /ByteRange [0 1 2 3] >> >>", true},
        {"<< /Contents <3082> /ByteRange [0 10 20 30] /Name (a (nested) string) >>", true},
        {"<< /Type /DocTimeStamp /Contents <00> >>", true},
        {"<< /Type (Sig) /Contents <00> >>", true},
        {"<< /Contents (00) /ByteRange [] /Open true /Next null >>", true},
        {"[1 0 R [2 0 R << /A 3 0 R >>] (x) <41> /N 1.5 false] trailing bytes", true},
        {"12 0 R", true},
        {"4.2", true},
        {"42", false},     // the parser looks past an integer for "G R"
        {"8 0\xEF R", false}, // which it finds here (the format does not)
        {"(just a string)", true},
        {"<< /A 1 0 R /A 2 0 R >>", false},       // a repeated key
        {"<< /F#54 /Sig >>", false},              // an escaped name
        {"<< /A (line\\nbreak) >>", false},       // an escape
        {"<< /A 1 % comment\n >>", false},        // a comment
        {"<< /A 1 -0 R >>", false},               // a reference the two read otherwise
        {"<< /A 1 0 obj >>", false},              // an unknown keyword
        {"<< /A 1e5 >>", false},                  // no PDF number
        {"<< /A <4G> >>", false},                 // a hex string with a stray byte
        {"<< /A [1 2 >>", false},                 // cut
        {"<< /A >>", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string_view member = c.member;
        const std::optional<MemberTraits> scanned = ScanMemberTraits(member);
        EXPECT_EQ(scanned.has_value(), c.scanned) << member;
        if (!scanned)
            continue;
        const PackedData data{std::string(member)};
        PdfObject value;
        const std::optional<PackedData::Parsed> parsed = data.Parse(0, member.size(), value);
        ASSERT_TRUE(parsed) << member;
        const MemberTraits traits = TraitsOf(value, member, *parsed);
        EXPECT_TRUE(SameTraits(*scanned, traits)) << member;
        EXPECT_EQ(scanned->references.size(), traits.references.size()) << member;
    }
    // The signature and page tree flags are what the walks use most.
    EXPECT_TRUE(ScanMemberTraits(cases[2].member)->mayBeField);
    EXPECT_TRUE(ScanMemberTraits("<< /Type /Sig /Contents <00> >>")->signature);
    EXPECT_FALSE(ScanMemberTraits("<< /Type (Sig) /Contents <00> >>")->signature);
    EXPECT_FALSE(ScanMemberTraits(cases[1].member)->leaf);
    EXPECT_TRUE(ScanMemberTraits(cases[0].member)->annotations);
}

// A node's kids read from its bytes are its /Kids and nothing else; what
// is not an array of references is left to the parse.
TEST(ObjectListingTest, KidsReadFromAMembersBytes)
{
    using Kids = std::optional<std::vector<PdfReference>>;
    const struct
    {
        const char* member;
        Kids kids;
    } cases[] = {
        {"<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>", std::vector<PdfReference>{{4, 0}, {5, 0}}},
        {"<< /A << /Kids [1 0 R] >> /B [/Kids] /Kids [3 0 R] >>", std::vector<PdfReference>{{3, 0}}},
        {"<< /Kids [] /Count 0 >>", std::vector<PdfReference>{}},
        {"<< /Type /Kids /Count 0 >>", std::nullopt},          // a value named so
        {"<< /Kids 5 0 R >>", std::nullopt},                   // the array elsewhere
        {"<< /Kids [4 0 R << /Type /Page >>] >>", std::nullopt}, // a kid written in place
        {"<< /Kids [4 0 R] /Kids [5 0 R] >>", std::nullopt},
        {"[4 0 R]", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanKidReferences(c.member), c.kids) << c.member;
}
