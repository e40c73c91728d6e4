// What every output must be: private when its input is, never visible
// unfinished, never replacing a file nobody agreed to replace, and readable
// whatever bytes the security handler happens to produce.
#include "DecryptPdf.h"
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "TestSupport.h"
#include "security/ExactString.h"
#include "writing/SafeOutputFilePlatform.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace heslovna;

using namespace testing_support;
using PoDoFo::PdfEncrypt;

namespace {

// The two strengths the tests loop over. Where a test builds qpdf options or a trace label it
// compares with kAes128 and takes anything else as 256 bits, so a third value would need its own
// branch there.
constexpr auto kAes128 = PdfEncrypt::ePdfEncryptAlgorithm_AESV2;
constexpr auto kAes256 = PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6;

// Gives the same password twice, then judges the run by both channels a failure can use: the
// global flag and the message recorder. A message with the flag still 0 counts as a failure too.
bool Encrypt(const fs::path& input, const fs::path& output, const std::string& password,
             PdfEncrypt::EPdfEncryptAlgorithm algorithm = kAes128)
{
    // Declared before the reporter that refers to it, so it is destroyed after it.
    MessageRecorder recorder;
    const ScopedMessageReporter reporting(recorder);
    // The flag is global, so a failure left by an earlier call would be read as this one's if it
    // were not cleared first.
    g_lastFileFailed = 0;
    EncryptPdf(input, output, password, password, algorithm, 0);
    return g_lastFileFailed == 0 && recorder.messages.empty();
}

// Same verdict as Encrypt. Most callers assert on it, which stops the test before it opens a copy
// that may not exist.
bool Decrypt(const fs::path& input, const fs::path& output, const std::string& password)
{
    MessageRecorder recorder;
    const ScopedMessageReporter reporting(recorder);
    g_lastFileFailed = 0;
    DecryptPdf(input, output, password);
    return g_lastFileFailed == 0 && recorder.messages.empty();
}

// Returns only the nine permission bits. A file that cannot be examined gives 0, so a missing copy
// fails a comparison with 0600 or 0644 instead of passing for private.
unsigned ModeOf(const fs::path& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0;
}

// FE FF and FF FE are byte order marks, and a string that begins with one can be taken for text
// and converted. Encryption entries are raw bytes, so the same bytes must come back from writing,
// from reading and from the form given to the handler.
TEST(ExactStringTest, BinaryStringsKeepTheirBytesWhateverTheyBeginWith)
{
    // The lengths are spelled out because a literal alone would end at its first zero byte:
    // "plain\0bytes" is 11 bytes, not 5. Each mark is a separate literal because A to D are hex
    // digits and would otherwise be swallowed by the escape before them.
    for (const std::string& bytes : {std::string("\xFE\xFF" "ABCD", 6), std::string("\xFF\xFE" "ABCD", 6),
                                     std::string("\xFF\xFE", 2), std::string("plain\0bytes", 11)}) {
        // Written by us and read back by PoDoFo's tokenizer.
        PoDoFo::PdfRefCountedBuffer buffer;
        PoDoFo::PdfOutputDevice device(&buffer);
        // No encryption object is passed here or to the tokenizer below, so any difference in the
        // bytes comes from writing and parsing alone.
        exact_string::ForWriting(bytes).Write(&device, PoDoFo::ePdfWriteMode_Compact, nullptr);
        // The device knows how many bytes were written, and the tokenizer must not read past them.
        PoDoFo::PdfTokenizer tokenizer(buffer.GetBuffer(), static_cast<PoDoFo::pdf_long>(device.GetLength()));
        PoDoFo::PdfVariant read;
        tokenizer.GetNextVariant(read, nullptr);
        EXPECT_EQ(exact_string::BytesOf(read.GetString(), bytes.size()), bytes);
        // Checked through PoDoFo's own accessors, without BytesOf in between, because the
        // handler's string has to hold the exact bytes by itself.
        const PoDoFo::PdfString forHandler = exact_string::ForHandler(bytes);
        EXPECT_EQ(std::string(forHandler.GetString(), static_cast<size_t>(forHandler.GetLength())), bytes);
    }
    // A literal string that began FF FE, as other writers store /O.
    const char literal[] = "(\xFF\xFE" "ABCD)";
    // Eight bytes: two parentheses, the two-byte mark and ABCD. The terminating zero is not
    // counted.
    PoDoFo::PdfTokenizer tokenizer(literal, 8);
    PoDoFo::PdfVariant read;
    tokenizer.GetNextVariant(read, nullptr);
    EXPECT_EQ(exact_string::BytesOf(read.GetString(), 6), std::string("\xFF\xFE" "ABCD", 6));
}

// GoogleTest builds a new fixture for each test, so every test gets its own folder with a fresh
// in.pdf. The default sample has three pages, which the page counts below rely on.
class OutputSafetyTest : public ::testing::Test
{
protected:
    void SetUp() override { WriteSamplePdf(m_dir / "in.pdf"); }
    TempDir m_dir;
};

// At this revision /O is computed from the two passwords alone, with nothing random in it, so a
// fixed password brings back the same awkward first bytes on every run.
TEST_F(OutputSafetyTest, PasswordsWhoseEntriesBeginWithAByteOrderMarkProtectAndUnprotect)
{
    // Their AES-128 /O begins FF FE or FE FF; qpdf's protection with the
    // same password has the same /O.
    for (const std::string password : {"pw158873", "pw138643"}) {
        SCOPED_TRACE(password);
        ASSERT_TRUE(Encrypt(m_dir / "in.pdf", m_dir / "in_enc.pdf", password));
        // VerifyEncryption and CompareObjects return an empty string when they find nothing wrong
        // and a description otherwise. Comparing with "" makes a failing test print that
        // description.
        EXPECT_EQ(VerifyEncryption(m_dir / "in_enc.pdf", password, m_dir / "in.pdf"), "");
        EXPECT_EQ(QpdfPageCount(m_dir / "in_enc.pdf", password), 3);
        ASSERT_TRUE(Decrypt(m_dir / "in_enc.pdf", m_dir / "in_enc_dec.pdf", password));
        EXPECT_EQ(CompareObjects(m_dir / "in.pdf", "", m_dir / "in_enc_dec.pdf", ""), "");

        // The other direction: a file whose /O was stored by another writer has to open as well.
        // The password goes unquoted into the command, which works because it holds only letters
        // and digits.
        ASSERT_EQ(RunCommand("qpdf --encrypt " + password + " " + password + " 128 --use-aes=y -- " +
                             Quote(m_dir / "in.pdf") + " " + Quote(m_dir / "qpdf.pdf"))
                      .exitCode,
                  0);
        // The plain copy is compared with the qpdf file it was made from, not with in.pdf, because
        // qpdf may renumber objects when it writes.
        ASSERT_TRUE(Decrypt(m_dir / "qpdf.pdf", m_dir / "qpdf_dec.pdf", password));
        EXPECT_EQ(CompareObjects(m_dir / "qpdf.pdf", password, m_dir / "qpdf_dec.pdf", ""), "");
        // The next password uses the same names. Without the removal a copy left from this round
        // could stand in for one that was not written.
        for (const char* name : {"in_enc.pdf", "in_enc_dec.pdf", "qpdf.pdf", "qpdf_dec.pdf"})
            fs::remove(m_dir / name);
    }
}

// Tests the verifier itself, since other tests take its empty answer as proof. The two files share
// password and source, but AES-256 file keys are random, so their encryption dictionaries differ.
TEST_F(OutputSafetyTest, VerifierCatchesAWrongEntryOrKey)
{
    ASSERT_TRUE(Encrypt(m_dir / "in.pdf", m_dir / "a.pdf", "heslo", kAes256));
    ASSERT_TRUE(Encrypt(m_dir / "in.pdf", m_dir / "b.pdf", "heslo", kAes256));
    EXPECT_EQ(VerifyEncryption(m_dir / "a.pdf", "heslo", m_dir / "in.pdf"), "");

    const std::string a = ReadFile(m_dir / "a.pdf");
    const std::string b = ReadFile(m_dir / "b.pdf");
    // Same layout, other keys: b's content under a's encryption dictionary.
    ASSERT_NE(a.rfind("/Standard"), std::string::npos);
    // Searching backwards from /Standard finds the "obj" that opens the encryption dictionary's
    // object. The span runs from there to just before its "endobj".
    const size_t aStart = a.rfind("obj", a.rfind("/Standard"));
    const size_t aEnd = a.find("endobj", aStart);
    const size_t bStart = b.rfind("obj", b.rfind("/Standard"));
    // Equal offsets show that the dictionary sits at the same place in both files, so a's object
    // can be laid over b's without moving anything.
    ASSERT_EQ(aStart, bStart);
    std::string mixed = b;
    // The replacement has the length of what it replaces, so the offsets in the cross-reference
    // table still hold. The password still opens the file, because a's entries agree with each
    // other, but it yields a's key, which does not fit b's content.
    mixed.replace(bStart, aEnd - aStart, a.substr(aStart, aEnd - aStart));
    WriteFile(m_dir / "mixed.pdf", mixed);
    EXPECT_NE(VerifyEncryption(m_dir / "mixed.pdf", "heslo", m_dir / "in.pdf"), "") << "wrong content key";

    // Neither entry is needed to open the file with the user password: /OE wraps the key for the
    // owner and /Perms repeats the permissions in encrypted form. An ordinary reader could miss
    // the damage, so the verifier has to check each by itself.
    for (const char* entry : {"/OE<", "/Perms<"}) {
        std::string broken = a;
        const size_t at = broken.find(entry) + std::string(entry).size();
        // Changes the first hex digit after the bracket. A 0 becomes 1 and anything else becomes
        // 0, so the value always differs while the length and all offsets stay the same.
        broken[at] = broken[at] == '0' ? '1' : '0';
        WriteFile(m_dir / "broken.pdf", broken);
        EXPECT_NE(VerifyEncryption(m_dir / "broken.pdf", "heslo", m_dir / "in.pdf"), "") << entry;
    }
}

// AES strings are stored with an initialization vector and padded to whole 16-byte blocks.
// Decryption has to strip both from a string however many arrays enclose it, here 100.
TEST_F(OutputSafetyTest, StringsNestedDeeperThanBeforeLoseTheirPadding)
{
    std::string nested = "(hluboko)";
    for (int i = 0; i < 100; ++i)
        nested = "[" + nested + "]";
    SampleOptions options;
    // The option is inserted as raw PDF text: "(x)" completes the keywords value, and /Deep with
    // its nested arrays becomes a further key of the same dictionary.
    options.keywords = "(x) /Deep " + nested;
    WriteSamplePdf(m_dir / "deep.pdf", options);
    ASSERT_EQ(RunCommand("qpdf --encrypt u o 256 -- " + Quote(m_dir / "deep.pdf") + " " + Quote(m_dir / "locked.pdf"))
                  .exitCode,
              0);
    ASSERT_TRUE(Decrypt(m_dir / "locked.pdf", m_dir / "out.pdf", "u"));
    EXPECT_EQ(CompareObjects(m_dir / "locked.pdf", "u", m_dir / "out.pdf", ""), "");
}

// Compressed objects can be indexed only by a cross-reference stream, and that stream's dictionary
// doubles as the trailer. It therefore carries /Encrypt, and copying it like an ordinary object
// would bring the old entry into the plain copy.
TEST_F(OutputSafetyTest, OldEncryptionNeverReachesThePlainCopy)
{
    ASSERT_EQ(RunCommand("qpdf --object-streams=generate --encrypt u o 256 -- " + Quote(m_dir / "in.pdf") + " " +
                         Quote(m_dir / "locked.pdf"))
                  .exitCode,
              0);
    ASSERT_NE(ReadFile(m_dir / "locked.pdf").find("/XRef"), std::string::npos) << "fixture has a table stream";
    ASSERT_TRUE(Decrypt(m_dir / "locked.pdf", m_dir / "out.pdf", "u"));
    const std::string out = ReadFile(m_dir / "out.pdf");
    EXPECT_EQ(out.find("/Encrypt"), std::string::npos);
    // The copy's own table stream and object streams, none of the input's
    // (which held encrypted objects): the copy reads with no password.
    const CommandResult table = RunCommand("qpdf --show-xref " + Quote(m_dir / "out.pdf"));
    // This has to come before the next check: with no table stream at all, both searches would
    // return npos and compare equal. Once one is known to exist, the same first and last position
    // means there is exactly one.
    ASSERT_NE(out.find("/XRef"), std::string::npos);
    EXPECT_EQ(out.find("/XRef"), out.rfind("/XRef"));
    EXPECT_EQ(table.exitCode, 0) << table.output;
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(m_dir / "out.pdf")).exitCode, 0);
    EXPECT_EQ(CompareObjects(m_dir / "locked.pdf", "u", m_dir / "out.pdf", ""), "");
}

// Sizes are held against qpdf's copy for protection and against the input for its removal, because
// encryption itself adds bytes that no writer can avoid.
TEST_F(OutputSafetyTest, DocumentOfManySmallObjectsStaysAboutAsSmallAsItsOriginal)
{
    // As TeX writes them: most objects in object streams. Written one by
    // one, such a document's copies were up to four times its size.
    WriteSamplePdf(m_dir / "plain.pdf", SampleOptions{400, "1.5"});
    // Replaces the three-page in.pdf from SetUp with the packed 400-page document.
    ASSERT_EQ(RunCommand("qpdf --object-streams=generate " + Quote(m_dir / "plain.pdf") + " " + Quote(m_dir / "in.pdf"))
                  .exitCode,
              0);
    // Returned as double so that the 5 percent allowance is not rounded: against a reference of
    // 100000 bytes a copy may have up to 105000.
    const auto size = [this](const char* name) { return static_cast<double>(fs::file_size(m_dir / name)); };
    for (const auto algorithm : {kAes128, kAes256}) {
        SCOPED_TRACE(algorithm == kAes128 ? "AES-128" : "AES-256");
        ASSERT_TRUE(Encrypt(m_dir / "in.pdf", m_dir / "in_enc.pdf", "heslo", algorithm));
        // Each stream's encryption adds its IV and padding, as in qpdf's copy.
        ASSERT_EQ(RunCommand(std::string("qpdf --encrypt heslo heslo ") + (algorithm == kAes128 ? "128 --use-aes=y" : "256") +
                             " -- " + Quote(m_dir / "in.pdf") + " " + Quote(m_dir / "qpdf.pdf"))
                      .exitCode,
                  0);
        EXPECT_LE(size("in_enc.pdf"), 1.05 * size("qpdf.pdf"));
        EXPECT_EQ(RunCommand("qpdf --check --password=heslo " + Quote(m_dir / "in_enc.pdf")).exitCode, 0);
        EXPECT_EQ(QpdfPageCount(m_dir / "in_enc.pdf", "heslo"), 400);
        // The text is compared as well as the page count, since pages can be present and still
        // have lost their content.
        EXPECT_EQ(PdfText(m_dir / "in_enc.pdf", "heslo"), PdfText(m_dir / "in.pdf"));
        EXPECT_EQ(RunCommand("mutool info -p heslo " + Quote(m_dir / "in_enc.pdf")).exitCode, 0);
        EXPECT_EQ(VerifyEncryption(m_dir / "in_enc.pdf", "heslo", m_dir / "in.pdf"), "");
        EXPECT_EQ(CompareObjects(m_dir / "in.pdf", "", m_dir / "in_enc.pdf", "heslo"), "");
        ASSERT_TRUE(Decrypt(m_dir / "in_enc.pdf", m_dir / "in_enc_dec.pdf", "heslo"));
        EXPECT_LE(size("in_enc_dec.pdf"), 1.05 * size("in.pdf"));
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(m_dir / "in_enc_dec.pdf")).exitCode, 0);
        EXPECT_EQ(PdfText(m_dir / "in_enc_dec.pdf"), PdfText(m_dir / "in.pdf"));
        EXPECT_EQ(CompareObjects(m_dir / "in.pdf", "", m_dir / "in_enc_dec.pdf", ""), "");
        fs::remove(m_dir / "in_enc.pdf");
        fs::remove(m_dir / "in_enc_dec.pdf");
    }
    // A document without object streams keeps its objects on their own
    // (read back one at a time, they take little memory) and its table.
    ASSERT_TRUE(Encrypt(m_dir / "plain.pdf", m_dir / "plain_enc.pdf", "heslo"));
    // plain.pdf declares version 1.5, which would allow object streams, so what decides is that
    // the input has none. The trailer keyword on a line of its own shows a classic table, as a
    // cross-reference stream has no such keyword.
    const std::string copy = ReadFile(m_dir / "plain_enc.pdf");
    EXPECT_EQ(copy.find("/ObjStm"), std::string::npos);
    EXPECT_NE(copy.find("\ntrailer\n"), std::string::npos);
}

// An Identity crypt filter tells readers to leave the stream undecrypted. If the copy encrypted
// the stream but kept that filter, a reader would show ciphertext.
TEST_F(OutputSafetyTest, StreamWithIdentityCryptFilterIsProtectedLikeTheRest)
{
    // Opens with an empty password; its metadata has /Filter /Crypt /Identity.
    const fs::path input = fs::path(HESLOVNA_TEST_DATA_DIR) / "enc-r4-rc4-metadata-crypt-filter.pdf";
    ASSERT_TRUE(Encrypt(input, m_dir / "out.pdf", "heslo"));
    const CommandResult metadata =
        RunCommand("qpdf --password=heslo --show-object=3 --filtered-stream-data " + Quote(m_dir / "out.pdf"));
    // A search from the end limited to position 0 is a "starts with" test. The metadata must be
    // readable from its very first byte.
    EXPECT_EQ(metadata.output.rfind("<?xpacket", 0), 0u) << metadata.output.substr(0, 80);
    EXPECT_EQ(RunCommand("qpdf --password=heslo --check " + Quote(m_dir / "out.pdf")).exitCode, 0);
}

TEST_F(OutputSafetyTest, SignatureContentsStayAsSigned)
{
    // A signature's /Contents is never encrypted: protecting and removing
    // protection, ours and qpdf's, keep its bytes.
    WriteSignedPdf(m_dir / "signed.pdf");
    // Asks for object 5 in each file, so it relies on the signature keeping that number in the
    // copies. It returns 80 characters: 11 for "/Contents <" and 69 hex digits. If the entry is
    // not found it returns all of qpdf's output, so a failed comparison shows what qpdf said.
    const auto contentsOf = [this](const std::string& file, const std::string& password) {
        const CommandResult shown = RunCommand("qpdf --password=" + Quote(password) + " --show-object=5 " +
                                               Quote(m_dir / file));
        const size_t at = shown.output.find("/Contents <");
        return at == std::string::npos ? shown.output : shown.output.substr(at, 80);
    };
    const std::string original = contentsOf("signed.pdf", "");
    // Makes sure the reference really is the entry. If it were an error text, the same error from
    // a copy would compare equal and the test would prove nothing.
    ASSERT_EQ(original.rfind("/Contents <3082", 0), 0u) << original;
    for (const auto algorithm : {kAes128, kAes256}) {
        ASSERT_TRUE(Encrypt(m_dir / "signed.pdf", m_dir / "signed_enc.pdf", "heslo", algorithm));
        EXPECT_EQ(contentsOf("signed_enc.pdf", "heslo"), original);
        EXPECT_EQ(VerifyEncryption(m_dir / "signed_enc.pdf", "heslo", m_dir / "signed.pdf"), "");
        ASSERT_TRUE(Decrypt(m_dir / "signed_enc.pdf", m_dir / "signed_enc_dec.pdf", "heslo"));
        EXPECT_EQ(contentsOf("signed_enc_dec.pdf", ""), original);
        fs::remove(m_dir / "signed_enc.pdf");
    }
    ASSERT_EQ(RunCommand("qpdf --encrypt u o 256 -- " + Quote(m_dir / "signed.pdf") + " " + Quote(m_dir / "q.pdf"))
                  .exitCode,
              0);
    // qpdf leaves the signature unencrypted within an encrypted file, so decrypting every string
    // without exception would garble it here.
    ASSERT_TRUE(Decrypt(m_dir / "q.pdf", m_dir / "q_dec.pdf", "u"));
    EXPECT_EQ(contentsOf("q_dec.pdf", ""), original);
}

// PDF 1.7 itself does not define this encryption revision; a file announces it through an
// extension entry in its catalog, which the copy must add to what the input had.
TEST_F(OutputSafetyTest, Aes256CopyOfAnOlderDocumentDeclaresTheExtension)
{
    // Also with the catalog in an object stream (the copy must not carry
    // the member's bytes as they were read).
    ASSERT_EQ(RunCommand("qpdf --object-streams=generate " + Quote(m_dir / "in.pdf") + " " + Quote(m_dir / "packed.pdf"))
                  .exitCode,
              0);
    for (const char* input : {"in.pdf", "packed.pdf"}) {
        SCOPED_TRACE(input);
        ASSERT_TRUE(Encrypt(m_dir / input, m_dir / "out.pdf", "heslo", kAes256));
        // "Root" makes mutool print the catalog, wherever in the file it is stored.
        const CommandResult root = RunCommand("mutool show -p heslo " + Quote(m_dir / "out.pdf") + " Root");
        EXPECT_NE(root.output.find("/BaseVersion /1.7"), std::string::npos) << root.output;
        EXPECT_NE(root.output.find("/ExtensionLevel 8"), std::string::npos) << root.output;
        fs::remove(m_dir / "out.pdf");
    }
}

// The mode of a copy depends on the input, on an output already there and on the umask; the
// strictest of them wins.
TEST_F(OutputSafetyTest, CopiesAreNoMoreOpenThanTheirInput)
{
    // Fixed so the expected modes do not depend on the caller's environment: 0666 without 022 is
    // 0644. The umask belongs to the whole process and is put back at the end; the checks in
    // between are EXPECT, which do not return early and so cannot skip that.
    const mode_t previous = ::umask(022);
    fs::permissions(m_dir / "in.pdf", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(Encrypt(m_dir / "in.pdf", m_dir / "in_enc.pdf", "heslo"));
    // The umask alone would have given 0644, so 0600 can only come from the input.
    EXPECT_EQ(ModeOf(m_dir / "in_enc.pdf"), 0600u);
    EXPECT_TRUE(Decrypt(m_dir / "in_enc.pdf", m_dir / "in_dec.pdf", "heslo"));
    EXPECT_EQ(ModeOf(m_dir / "in_dec.pdf"), 0600u);

    // Replacing keeps the old copy's privacy; a readable input gives the usual mode.
    WriteSamplePdf(m_dir / "open.pdf");
    fs::permissions(m_dir / "open.pdf", static_cast<fs::perms>(0644));
    // An output that exists already, stricter than its input. The input's 0644 must not loosen it.
    WriteFile(m_dir / "open_enc.pdf", "old");
    fs::permissions(m_dir / "open_enc.pdf", static_cast<fs::perms>(0600));
    EXPECT_TRUE(Encrypt(m_dir / "open.pdf", m_dir / "open_enc.pdf", "heslo"));
    EXPECT_EQ(ModeOf(m_dir / "open_enc.pdf"), 0600u);
    EXPECT_TRUE(Encrypt(m_dir / "open.pdf", m_dir / "other_enc.pdf", "heslo"));
    EXPECT_EQ(ModeOf(m_dir / "other_enc.pdf"), 0644u);
    ::umask(previous);
}

// 247 letters and the 8 characters of "_dec.pdf" make 255, the usual limit for one file name on
// Linux. A temporary name made by lengthening the output's name would exceed it.
TEST_F(OutputSafetyTest, LongestFileNameStillWorks)
{
    const std::string stem(255 - std::string("_dec.pdf").size(), 'd');
    fs::copy_file(m_dir / "in.pdf", m_dir / (stem + ".pdf"));
    // The input is not protected, so the password does not matter and the run still counts as a
    // success.
    EXPECT_TRUE(Decrypt(m_dir / (stem + ".pdf"), m_dir / (stem + "_dec.pdf"), "x"));
    EXPECT_EQ(QpdfPageCount(m_dir / (stem + "_dec.pdf")), 3);
}

// Runs each test with both kinds of temporary file: with the parameter false Linux may use an
// unnamed one, with true a named one is forced.
class SafeOutputFileTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { safe_output_testing::DisableLinuxTemporaryFiles(GetParam()); }
    // The switch outlives the fixture, so it is reset here or later tests would run with named
    // files.
    void TearDown() override { safe_output_testing::DisableLinuxTemporaryFiles(false); }
    TempDir m_dir;
};

TEST_P(SafeOutputFileTest, FileThatAppearedMeanwhileIsKept)
{
    {
        // The last field says whether an existing file may be replaced. Here it may not.
        SafeOutputFile file(OutputFileRequest{m_dir / "out.pdf", {}, false});
        file.Stream() << "new";
        file.Finish();
        // The file appears after Finish and before Commit, so a check made when the output was
        // opened would miss it. Commit itself has to refuse.
        WriteFile(m_dir / "out.pdf", "someone else's");
        try {
            file.Commit();
            ADD_FAILURE() << "replaced a file nobody agreed to replace";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::file_exists);
        }
    }
    EXPECT_EQ(ReadFile(m_dir / "out.pdf"), "someone else's");
    // Checked after the scope has ended, when the destructor has run: the uncommitted temporary
    // must be gone too.
    EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"out.pdf"});

    {
        SafeOutputFile file(OutputFileRequest{m_dir / "out.pdf", {}, true});
        file.Stream() << "agreed";
        file.Finish();
        // The finished bytes can be read back here before Commit puts them at the output path.
        EXPECT_EQ(ReadFile(file.ReadBackPath()), "agreed");
        file.Commit();
    }
    EXPECT_EQ(ReadFile(m_dir / "out.pdf"), "agreed");
    EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"out.pdf"});
}

// An interrupted process runs no destructors, so the removal has to happen while the signal is
// being handled.
TEST_P(SafeOutputFileTest, UnfinishedFileIsPrivateAndGoneAfterAnInterruption)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Started with it ignored (nohup, a background job): the program
        // leaves it so, and it ends nothing.
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        // The signal has to end a process, so a child takes it and the test program survives to
        // look at the folder.
        const pid_t child = ::fork();
        if (child == 0) {
            SafeOutputFile file(OutputFileRequest{m_dir / "out.pdf", {}, false});
            file.Stream() << "plain text that must not stay behind";
            // Pushes the text out of the stream's buffer, so that there is content on disk to be
            // left behind.
            file.Stream().flush();
            // Exit code 3 reports a file that group or others may use, and 2 a signal that did not
            // end the child. With an unnamed temporary the folder is empty and the loop has
            // nothing to check.
            for (const auto& entry : fs::directory_iterator(m_dir.Path()))
                if ((fs::status(entry).permissions() & (fs::perms::group_all | fs::perms::others_all)) !=
                    fs::perms::none)
                    ::_exit(3);
            ::raise(signal);
            ::_exit(2);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must die of the signal itself, not exit with a code after cleaning up, so that
        // whoever started the program can see it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_TRUE(m_dir.Entries().empty()) << signal;
    }
}

// A batch's workers write several files at once: an interruption removes
// every one still unfinished, and not the one already in place.
TEST_P(SafeOutputFileTest, SeveralUnfinishedFilesAreAllGoneAfterAnInterruption)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<std::unique_ptr<SafeOutputFile>> files;
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) {
            files.push_back(std::make_unique<SafeOutputFile>(OutputFileRequest{m_dir / name, {}, false}));
            files.back()->Stream() << "plain text of " << name;
            files.back()->Stream().flush();
        }
        // b.pdf is put in place while a, c and d are still open, so the list of unfinished files
        // gets a gap in its middle.
        files[1]->Finish();
        files[1]->Commit();
        // Its slot is taken again by the next file.
        SafeOutputFile another(OutputFileRequest{m_dir / "e.pdf", {}, false});
        another.Stream() << "plain text of e.pdf";
        another.Stream().flush();
        ::raise(SIGTERM);
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    // Of the five files only the committed one is left: a, c, d and the later e must all be
    // removed.
    EXPECT_EQ(m_dir.Entries(), std::vector<std::string>{"b.pdf"});
}

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, SafeOutputFileTest, ::testing::Bool());

// Where a temporary file needs a name, a run killed outright leaves it
// behind; the next save into that folder removes it, but never the file of
// a run that is still writing, however old.
TEST(StaleTemporaryTest, LeftoverOfAKilledRunGoesAndOneBeingWrittenStays)
{
    // An unnamed temporary vanishes with its process, so only named ones can be left behind.
    safe_output_testing::DisableLinuxTemporaryFiles(true);
    TempDir dir;
    // Resembles a temporary by its name but belongs to the user. It has to survive both saves
    // below.
    WriteFile(dir / ".heslovna-notours.tmp", "a user's file");
    // The writer sends one byte through this pipe once its text is flushed. The parent waits for
    // it and so never lists the folder too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        SafeOutputFile file(OutputFileRequest{dir / "first.pdf", {}, false});
        file.Stream() << "plain text of a run that gets killed";
        file.Stream().flush();
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const std::vector<std::string> whileWriting = dir.Entries();
    // The user's file and the writer's temporary. first.pdf itself must not be visible yet.
    ASSERT_EQ(whileWriting.size(), 2u);

    const auto saveAnother = [&dir](const std::string& name) {
        SafeOutputFile file(OutputFileRequest{dir / name, {}, false});
        file.Stream() << name;
        file.Finish();
        file.Commit();
    };
    saveAnother("second.pdf");
    // Whatever was there during the writing plus the new file, sorted because the listing is
    // compared in order.
    std::vector<std::string> expected = whileWriting;
    expected.push_back("second.pdf");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Entries(), expected) << "the running writer's file was taken";

    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // SIGKILL cannot be caught, so the writer had no chance to clean up. It has also been waited
    // for, so this save meets a leftover with no living owner.
    saveAnother("third.pdf");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{".heslovna-notours.tmp", "second.pdf", "third.pdf"}));
    ::close(ready[0]);
    ::close(ready[1]);
    // This test has no fixture to reset the switch for the tests after it.
    safe_output_testing::DisableLinuxTemporaryFiles(false);
}

} // namespace
