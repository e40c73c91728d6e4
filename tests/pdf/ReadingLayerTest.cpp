// The reading layer's pieces on small byte fixtures: the file's own
// cross-reference chain, the rebuilt table's respect for it, the checks
// that tell a document's content from noise, and the stream decryptor.
#include "TestSupport.h"
#include "reading/ContentCheck.h"
#include "reading/InputFile.h"
#include "reading/XrefChain.h"
#include "reading/XrefReconstruction.h"
#include "reading/decryption/DecryptingInputStream.h"
#include "security/StandardCipher.h"

#include <gtest/gtest.h>

#include <random>

using namespace heslovna;
using namespace testing_support;

namespace {

// A three-object file with a classic table; `tail` is appended after it.
std::string SmallPdf(const std::string& content = "BT /F1 12 Tf (Listed) Tj ET")
{
    // Every offset is the size of the text at the moment a part is appended, so nothing may be
    // inserted before the table afterwards. The tests below edit the trailer, which comes after
    // it, and the offsets stay right.
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    // The offset is recorded first, so the number of offsets is also the object's number: 1 for
    // the first call, 4 for the last.
    const auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    // /Length counts the content alone, not the line break before endstream.
    add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const size_t xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char row[24];
        // A row is 20 bytes: ten digits, a space, five digits, a space, n, a space and a line
        // break. The buffer of 24 leaves room for the terminator.
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", offset);
        pdf += row;
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The InputFile is gone once this returns and the next call overwrites chain.pdf, yet callers go
// on using the chains they hold.
std::optional<XrefChain> ChainOf(const TempDir& dir, const std::string& bytes)
{
    WriteFile(dir / "chain.pdf", bytes);
    return ReadXrefChain(InputFile(dir / "chain.pdf"));
}

TEST(XrefChainTest, ReadsTheTableStartxrefNames)
{
    TempDir dir;
    const std::optional<XrefChain> chain = ChainOf(dir, SmallPdf());
    ASSERT_TRUE(chain);
    EXPECT_TRUE(chain->complete);
    // The table has five rows, but the free entry for object 0 is not among the entries.
    EXPECT_EQ(chain->entries.size(), 4u);
    EXPECT_EQ(chain->entries.at(4).kind, XrefEntry::Kind::Direct);
    EXPECT_TRUE(chain->trailer->GetDictionary().HasKey(PoDoFo::PdfName("Root")));
}

TEST(XrefChainTest, FollowsPrevOnceAndNeedsStartxrefToLeadToATable)
{
    TempDir dir;
    std::string looping = SmallPdf();
    // Makes the table its own predecessor. Adding 10 skips "startxref" and its line break, and 3
    // is enough because the table's offset has three digits.
    looping.insert(looping.find("/Size 5"), "/Prev " + looping.substr(looping.rfind("startxref") + 10, 3) + " ");
    std::string nowhere = SmallPdf();
    // Offset 999 is past the end of this file of under 500 bytes, so there is no first table and
    // no chain at all.
    nowhere.replace(nowhere.rfind("startxref") + 10, 3, "999");
    std::string previousLost = SmallPdf();
    // Offset 9 is where object 1 begins, not a table. The first table is still read, so a chain
    // comes back, but marked incomplete.
    previousLost.insert(previousLost.find("/Size 5"), "/Prev 9 ");

    const std::optional<XrefChain> loop = ChainOf(dir, looping);
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->complete);
    EXPECT_EQ(loop->entries.size(), 4u);
    const std::optional<XrefChain> partial = ChainOf(dir, previousLost);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->complete);
    EXPECT_FALSE(ChainOf(dir, nowhere));
}

TEST(XrefReconstructionTest, KeepsWhatTheTableListsOverLaterDefinitions)
{
    TempDir dir;
    // Appended after the end: a second definition of the page content.
    const std::string shadow = "BT /F1 12 Tf (Shadow) Tj ET";
    const std::string bytes = SmallPdf() + "4 0 obj\n<< /Length " + std::to_string(shadow.size()) + " >>\nstream\n" +
                              shadow + "\nendstream\nendobj\n";
    WriteFile(dir / "in.pdf", bytes);
    const InputFile file(dir / "in.pdf");
    const std::optional<XrefChain> chain = ReadXrefChain(file);
    ASSERT_TRUE(chain);

    const auto contentOffset = [&](const ReconstructionOptions& options) {
        const std::optional<ReconstructedXref> rebuilt = ReconstructXref(file, options);
        EXPECT_TRUE(rebuilt);
        const std::string suffix(rebuilt->view.suffix.View());
        const size_t row = suffix.find("\n", suffix.find("xref\n0 1\n") + 9) + 1; // "1 4" subsection header
        return std::stoll(suffix.substr(suffix.find('\n', row) + 1 + 3 * 20, 10));
    };
    ReconstructionOptions listed;
    listed.listed = &chain->entries;
    EXPECT_EQ(contentOffset(listed), static_cast<long long>(bytes.find("4 0 obj")));
    EXPECT_EQ(contentOffset(ReconstructionOptions{}), static_cast<long long>(bytes.rfind("4 0 obj")));
}

// An update's table still in the bytes frees what it marks free with a newer
// generation, though "startxref" leads nowhere; one that only
// repeats the generation frees nothing, and the file's own readable chain
// keeps what it lists.
TEST(XrefReconstructionTest, AnUpdatesFreeEntriesTakeTheObjectOut)
{
    struct Case
    {
        const char* generation;
        bool listedByTheChain;
        bool kept;
    };
    for (const Case& c : {Case{"00001", false, false}, Case{"00000", false, true}, Case{"00001", true, true}}) {
        SCOPED_TRACE(std::string(c.generation) + (c.listedByTheChain ? " listed" : ""));
        TempDir dir;
        const std::string original = SmallPdf();
        const std::string update = "xref\n0 1\n0000000000 65535 f \n4 1\n0000000000 " + std::string(c.generation) +
                                   " f \ntrailer\n<< /Size 5 /Root 1 0 R /Prev 1 >>\nstartxref\n0\n%%EOF\n";
        WriteFile(dir / "in.pdf", original + update);
        const std::optional<XrefChain> chain = ChainOf(dir, original);
        ASSERT_TRUE(chain);
        ReconstructionOptions options;
        if (c.listedByTheChain)
            options.listed = &chain->entries;
        const std::optional<ReconstructedXref> rebuilt = ReconstructXref(InputFile(dir / "in.pdf"), options);
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt->entries.count(4), c.kept ? 1u : 0u);
        EXPECT_EQ(rebuilt->entries.count(3), 1u);
    }
}

// Each "trailer" dictionary is read from its own bytes only: thousands of
// them left open (a string never closed) once cost a parse to the end of
// the file each. (The ctest timeout catches a relapse; nothing is timed.)
TEST(XrefReconstructionTest, OpenTrailerDictionariesAreReadUpToTheNextKeyword)
{
    TempDir dir;
    std::string bytes = SmallPdf();
    bytes.erase(bytes.rfind("\nxref") + 1); // the table and the trailer with it
    for (int i = 0; i < 30000; ++i)
        bytes += "trailer\n<< /Root 1 0 R /Note (open " + std::to_string(i) + "\n";
    WriteFile(dir / "in.pdf", bytes);
    const std::optional<ReconstructedXref> rebuilt = ReconstructXref(InputFile(dir / "in.pdf"), ReconstructionOptions{});
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->trailerSurvived); // none of them closes
}

TEST(ContentCheckTest, ContentReadsAsContentAndNoiseDoesNot)
{
    // A fixed seed gives the same bytes on every run and platform, so a failure can be repeated.
    std::mt19937 random(20261215);
    std::string noise(4096, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    const std::string content = "q 1 0 0 1 72 720 cm BT /F1 12 Tf (Strana 1) Tj ET Q";
    EXPECT_TRUE(ReadsAsContent(content));
    EXPECT_TRUE(ReadsAsContent(""));
    EXPECT_TRUE(ReadsAsContent(content + " BT (cut off in the mi"));
    // The three bytes between ID and EI are raw image data and must not be taken for noise.
    EXPECT_TRUE(ReadsAsContent("BI /W 1 /H 1 /BPC 8 /CS /G ID \x01\x02\x03 EI"));
    EXPECT_FALSE(ReadsAsContent(noise));
    EXPECT_FALSE(ReadsAsContent("Strana 1 je tady jako obycejny text"));
    // The slices begin at 0 to 3184 and are 32 to 128 bytes long, so they all lie inside the 4096
    // bytes and none is cut short.
    for (int i = 0; i < 200; ++i) // ciphertext of any length
        EXPECT_FALSE(ReadsAsContent(noise.substr(static_cast<size_t>(i) * 16, 32 + static_cast<size_t>(i % 7) * 16)));

    EXPECT_TRUE(ReadsAsContent("q Q"));
    EXPECT_TRUE(ReadsAsContent("/Im0 Do"));
    EXPECT_TRUE(ReadsAsContent("0 0 m 100 100 l S % a comment at the end"));

    // Noise that begins with an operator and breaks off in a comment or a
    // string running to the end; seen as ciphertext of a cut download.
    EXPECT_FALSE(ReadsAsContent(std::string("m%\x19<cfK\x0f\x96\xc4m\xa8!|\xc5\x19\xc3hy\x0e")));
    // The literal is split after \x97 because a hexadecimal escape would otherwise take in the
    // digit 3 that follows.
    EXPECT_FALSE(ReadsAsContent(std::string("B(\xcd\x80U}\x95.\x8a<l\x97" "3N\xa8\x8d\xd0\xa1U")));
    // The cut-off string accepted above follows a full run of operators, while here a lone Q
    // precedes it.
    EXPECT_FALSE(ReadsAsContent("Q 12 (a string never closed"));
    // Many ciphertexts, as long as a page's text and as short as one block.
    int noisePassed = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string stream(i % 2 ? 1024 : 32, '\0');
        for (char& byte : stream)
            byte = static_cast<char>(random());
        // Counting gives one failure with a total instead of up to 20000 separate ones.
        noisePassed += ReadsAsContent(stream);
    }
    EXPECT_EQ(noisePassed, 0);

    EXPECT_TRUE(ReadsAsText("Smlouva o d\xEDlo"));
    // 0x18 is a control code in ASCII but an accent, the breve, in PDFDocEncoding, so it must pass
    // as text.
    EXPECT_TRUE(ReadsAsText("\x18 accents and tabs\t"));
    EXPECT_FALSE(ReadsAsText(std::string("ciphertext\x03\x11", 12)));
}

} // namespace

namespace {

using standard_cipher::Bytes;

// Everything the decrypting stream gives, read in pieces of `piece` bytes.
std::string ReadAll(const std::string& stored, CryptMethod method, const Bytes& key, DamagedData damaged,
                    bool* wasDamaged = nullptr, size_t piece = 4096)
{
    PoDoFo::PdfMemoryInputStream input(stored.data(), static_cast<PoDoFo::pdf_long>(stored.size()));
    DecryptingInputStream decrypting(input, static_cast<PoDoFo::pdf_long>(stored.size()), method, key, damaged);
    std::string plain;
    std::vector<char> buffer(piece);
    for (PoDoFo::pdf_long got; (got = decrypting.Read(buffer.data(), static_cast<PoDoFo::pdf_long>(piece))) > 0;)
        plain.append(buffer.data(), static_cast<size_t>(got));
    if (wasDamaged)
        *wasDamaged = decrypting.Damaged();
    return plain;
}

std::string AesStored(const Bytes& key, const std::string& plain)
{
    const unsigned char iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const Bytes cipher = standard_cipher::AesCbcEncrypt(key.data(), key.size(), iv,
                                                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), true);
    return std::string(reinterpret_cast<const char*>(iv), 16) + std::string(cipher.begin(), cipher.end());
}

} // namespace

// Slices of 64 KiB are decrypted one at a time and the last block is held
// back for its padding: sizes around both edges, read in odd pieces.
TEST(DecryptingInputStreamTest, GivesThePlainDataWhateverItsSize)
{
    std::mt19937 random(7);
    for (const size_t keyLength : {16u, 32u}) {
        Bytes key(keyLength);
        for (unsigned char& byte : key)
            byte = static_cast<unsigned char>(random());
        for (const size_t size : {0u, 1u, 15u, 16u, 17u, 65535u, 65536u, 65537u, 65551u, 200000u}) {
            std::string plain(size, '\0');
            for (char& byte : plain)
                byte = static_cast<char>(random());
            for (const size_t piece : {1u, 4096u, 70000u}) {
                if (piece == 1 && size > 70000)
                    continue;
                bool damaged = true;
                EXPECT_EQ(ReadAll(AesStored(key, plain), CryptMethod::Aes, key, DamagedData::Refused, &damaged, piece),
                          plain)
                    << "AES key " << keyLength << ", " << size << " bytes, pieces of " << piece;
                EXPECT_FALSE(damaged);
                const Bytes rc4 = standard_cipher::Rc4(key, Bytes(plain.begin(), plain.end()));
                EXPECT_EQ(ReadAll(std::string(rc4.begin(), rc4.end()), CryptMethod::Rc4, key, DamagedData::Refused,
                                  nullptr, piece),
                          plain)
                    << "RC4, " << size << " bytes";
            }
        }
    }
}

// AES data that lost or gained bytes, or whose padding is gone: refused, or
// kept as far as it decrypts; only an initialisation vector is no data.
TEST(DecryptingInputStreamTest, DamagedAesDataIsRefusedOrKeptAsFarAsItDecrypts)
{
    const Bytes key(16, 0x42);
    const std::string plain(70000, 'q');
    const std::string stored = AesStored(key, plain);
    std::string badPadding = stored;
    badPadding[badPadding.size() - 17] ^= 0x55; // spoils the last block's plain text
    struct Case
    {
        const char* what;
        std::string stored;
        size_t keptAtLeast; // of `plain`, when kept
    };
    for (const Case& damage : {Case{"a byte added", stored + "x", plain.size()},
                               Case{"the last block cut short", stored.substr(0, stored.size() - 5), plain.size() - 16},
                               Case{"padding spoilt", badPadding, plain.size() - 16},
                               Case{"less than a vector", stored.substr(0, 9), 0}}) {
        EXPECT_THROW(ReadAll(damage.stored, CryptMethod::Aes, key, DamagedData::Refused), PoDoFo::PdfError)
            << damage.what;
        bool damaged = false;
        const std::string kept = ReadAll(damage.stored, CryptMethod::Aes, key, DamagedData::KeptAsFarAsItDecrypts, &damaged);
        EXPECT_TRUE(damaged) << damage.what;
        EXPECT_EQ(kept.substr(0, damage.keptAtLeast), plain.substr(0, damage.keptAtLeast)) << damage.what;
    }
    bool damaged = true;
    EXPECT_EQ(ReadAll(stored.substr(0, 16), CryptMethod::Aes, key, DamagedData::Refused, &damaged), "");
    EXPECT_FALSE(damaged);
}
