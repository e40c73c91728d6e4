// Removing protection from files made by qpdf with every standard
// revision, compared object by object with what qpdf reads from them.
#include "DecryptPdf.h"
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "Messages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace heslovna;

using namespace testing_support;

namespace {

// Each test gets a locked file, from Protect, mutool, EncryptPdf or the test data directory, hands
// it to Decrypt and then judges three things: the output, the global g_lastFileFailed and the
// messages gathered in m_recorder. Successful runs on copies of the sample go through
// ExpectPlainCopyOf; files from the test data directory have their own checks, since their text is
// not that of m_plain. Decrypt resets the flag but not the messages, so a test that calls it again
// after an expected failure has to clear them first. The fixture, with its directory and sample,
// is built anew for each test.
class RemoveProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override { WriteSamplePdf(m_plain, SampleOptions{3, "1.4", true}); }

    // The arguments reach the shell unquoted, so they must bring the "--" that closes --encrypt
    // and may use shell substitution, as the printf passwords below do.
    fs::path Protect(const std::string& name, const std::string& qpdfArguments)
    {
        const fs::path protectedFile = m_dir / name;
        const CommandResult made =
            RunCommand("qpdf " + qpdfArguments + " " + Quote(m_plain) + " " + Quote(protectedFile));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // do not compile in a function that returns a path.
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return protectedFile;
    }

    // The flag is global, so it is cleared here to make its value afterwards belong to this call
    // alone. The reporter is installed only for the length of the call, while the recorded
    // messages pile up from one call to the next.
    void Decrypt(const fs::path& input, const fs::path& output, const std::string& password)
    {
        g_lastFileFailed = 0;
        const ScopedMessageReporter reporting(m_recorder);
        DecryptPdf(input, output, password);
    }

    // The password is the one qpdf needs to open the original, which can differ in bytes from what
    // was typed into Decrypt. The ASSERT inside leaves only this function; the calling test goes
    // on.
    void ExpectPlainCopyOf(const fs::path& original, const std::string& password, const fs::path& output)
    {
        ASSERT_EQ(g_lastFileFailed, 0);
        EXPECT_TRUE(m_recorder.messages.empty());
        EXPECT_NE(QpdfEncryption(output).find("File is not encrypted"), std::string::npos);
        // qpdf exits with 0 only when it has neither errors nor warnings, so a file it merely
        // manages to repair fails here.
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(output)).exitCode, 0);
        // Text does not depend on object numbers, so it can be compared with the unprotected
        // sample directly.
        EXPECT_EQ(PdfText(output), PdfText(m_plain));
        // qpdf renumbers objects, so the comparison is with the protected file.
        EXPECT_EQ(CompareObjects(original, password, output, ""), "");
    }

    TempDir m_dir;
    // Built from m_dir, so it has to stay declared after it: members are initialised in order of
    // declaration.
    fs::path m_plain = m_dir / "plain.pdf";
    MessageRecorder m_recorder;
};

struct Revision
{
    // Serves as the locked file's stem and as the test's name, so it must be unique and hold only
    // letters, digits and underscores, as gtest demands.
    const char* name;
    const char* qpdfArguments;
};

// WithParamInterface instead of TestWithParam, which would bring in a second ::testing::Test base
// beside the one inherited from the fixture.
class RemoveProtectionRevisionTest : public RemoveProtectionTest, public ::testing::WithParamInterface<Revision>
{
};

TEST_P(RemoveProtectionRevisionTest, GivesBackTheOriginalObjects)
{
    const fs::path locked = Protect(std::string(GetParam().name) + ".pdf", GetParam().qpdfArguments);
    const fs::path output = m_dir / "out_dec.pdf";
    Decrypt(locked, output, "uživatel");
    ExpectPlainCopyOf(locked, "uživatel", output);
}

// Key length and switches choose the revision: 40 bits give 2, 128 bits with RC4 give 3, AES or
// --force-V4 raises that to 4, and 256 bits give 6 unless --force-R5 is there.
INSTANTIATE_TEST_SUITE_P(
    Revisions, RemoveProtectionRevisionTest,
    ::testing::Values(
        Revision{"r2_rc4_40", "--allow-weak-crypto --encrypt uživatel vlastník 40 --"},
        Revision{"r3_rc4_128", "--allow-weak-crypto --encrypt uživatel vlastník 128 --use-aes=n --"},
        Revision{"r4_rc4_crypt_filter", "--allow-weak-crypto --encrypt uživatel vlastník 128 --use-aes=n --force-V4 --"},
        Revision{"r4_aes", "--encrypt uživatel vlastník 128 --use-aes=y --"},
        Revision{"r4_aes_object_streams", "--object-streams=generate --encrypt uživatel vlastník 128 --use-aes=y --"},
        Revision{"r4_aes_linearized", "--linearize --encrypt uživatel vlastník 128 --use-aes=y --"},
        Revision{"r4_aes_clear_metadata", "--encrypt uživatel vlastník 128 --use-aes=y --cleartext-metadata --"},
        Revision{"r4_rc4_clear_metadata",
                 "--allow-weak-crypto --encrypt uživatel vlastník 128 --use-aes=n --force-V4 --cleartext-metadata --"},
        Revision{"r5", "--allow-weak-crypto --encrypt uživatel vlastník 256 --force-R5 --"},
        Revision{"r6", "--encrypt uživatel vlastník 256 --"},
        Revision{"r6_object_streams_linearized", "--object-streams=generate --linearize --encrypt uživatel vlastník 256 --"},
        Revision{"r6_clear_metadata", "--encrypt uživatel vlastník 256 --cleartext-metadata --"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoveProtectionTest, FilesProtectedByMupdfOpen)
{
    // mutool writes the AES-256 encryption dictionary into the trailer, which
    // then ends further from the end of the file than PoDoFo looks.
    for (const char* method : {"aes-256", "aes-128", "rc4-128"}) {
        const fs::path locked = m_dir / (std::string(method) + ".pdf");
        const CommandResult made = RunCommand(std::string("mutool clean -E ") + method + " -U uživatel -O vlastník " +
                                              Quote(m_plain) + " " + Quote(locked));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const fs::path output = m_dir / (std::string(method) + "_dec.pdf");
        Decrypt(locked, output, "uživatel");
        ExpectPlainCopyOf(locked, "uživatel", output);
        // The first and last "trailer" are at the same place only if there is no second one, so a
        // trailer appended to the input on disk would show here.
        EXPECT_EQ(ReadFile(locked).find("trailer"), ReadFile(locked).rfind("trailer")) << "the file itself is untouched";
    }
}

TEST_F(RemoveProtectionTest, OwnerPasswordOpensToo)
{
    const fs::path locked = Protect("r6.pdf", "--encrypt uživatel vlastník 256 --");
    Decrypt(locked, m_dir / "out.pdf", "vlastník");
    ExpectPlainCopyOf(locked, "vlastník", m_dir / "out.pdf");
}

TEST_F(RemoveProtectionTest, PasswordsInOlderEightBitEncodingsOpen)
{
    // "čaj" as Windows-1250 bytes, as older Windows programs stored it.
    const fs::path windows = Protect("cp1250.pdf", "--password-mode=bytes --encrypt \"$(printf '\\350aj')\" x 128 --use-aes=y --");
    Decrypt(windows, m_dir / "cp1250_dec.pdf", "čaj");
    // qpdf gets the stored byte E8 (octal 350), not the UTF-8 that was typed. The literal is split
    // because "a" is a hex digit and would be read as part of the escape.
    ExpectPlainCopyOf(windows, "\xe8" "aj", m_dir / "cp1250_dec.pdf");

    // "Grüße" in PDFDocEncoding (qpdf converts a UTF-8 password for revision 4).
    const fs::path pdfDoc = Protect("pdfdoc.pdf", "--encrypt Grüße x 128 --use-aes=y --");
    // Typed as UTF-8 this is seven bytes, in PDFDocEncoding five, as ü and ß take one byte each
    // (FC and DF). The typed bytes alone would therefore not match.
    Decrypt(pdfDoc, m_dir / "pdfdoc_dec.pdf", "Grüße");
    ExpectPlainCopyOf(pdfDoc, "Grüße", m_dir / "pdfdoc_dec.pdf");
}

TEST_F(RemoveProtectionTest, WrongPasswordWritesNothing)
{
    const fs::path locked = Protect("r6.pdf", "--encrypt uživatel vlastník 256 --");
    // Besides the empty password, one differs only in the case of a letter and one only in a
    // missing diacritic: neither may be taken for the real one.
    for (const char* wrong : {"", "Uživatel", "uzivatel"}) {
        // Without this the second round would find two messages and fail the count below.
        m_recorder.messages.clear();
        Decrypt(locked, m_dir / "out_dec.pdf", wrong);
        ASSERT_EQ(m_recorder.messages.size(), 1u) << wrong;
        EXPECT_EQ(m_recorder.messages[0].first, messages::kWrongPassword);
        EXPECT_EQ(m_recorder.messages[0].second, messages::kErrorCaption);
        EXPECT_EQ(g_lastFileFailed, 1);
    }
    // Listing the whole directory also catches a temporary file left under another name, which a
    // look for out_dec.pdf would miss.
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"plain.pdf", "r6.pdf"}));
}

TEST_F(RemoveProtectionTest, PlainFileIsCopiedWithoutQuestion)
{
    // The password is arbitrary: with nothing to unlock it must be neither refused nor reported,
    // and ExpectPlainCopyOf insists on an empty message list.
    Decrypt(m_plain, m_dir / "plain_dec.pdf", "cokoli");
    ExpectPlainCopyOf(m_plain, "", m_dir / "plain_dec.pdf");
}

TEST_F(RemoveProtectionTest, OwnOutputOfBothStrengthsRoundTrips)
{
    const std::pair<PoDoFo::PdfEncrypt::EPdfEncryptAlgorithm, std::string> cases[] = {
        {PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV2, "Heslo-128 (~)"},
        {PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV3, "Grüße-Heslo"}};
    for (const auto& [algorithm, password] : cases) {
        // Both rounds use the same names, so the second one meets the first one's files and has to
        // replace them.
        const fs::path locked = m_dir / "own_enc.pdf";
        g_lastFileFailed = 0;
        {
            // The inner block ends this reporter before Decrypt installs its own on the same
            // recorder.
            const ScopedMessageReporter reporting(m_recorder);
            EncryptPdf(m_plain, locked, password, password, algorithm, 0);
        }
        ASSERT_EQ(g_lastFileFailed, 0);
        Decrypt(locked, m_dir / "own_dec.pdf", password);
        ExpectPlainCopyOf(locked, password, m_dir / "own_dec.pdf");
        EXPECT_EQ(CompareObjects(m_plain, "", m_dir / "own_dec.pdf", ""), "") << "our writer keeps object numbers";
    }
}

TEST_F(RemoveProtectionTest, DamagedInputIsReportedAndNothingWritten)
{
    const fs::path locked = Protect("r6.pdf", "--encrypt uživatel vlastník 256 --");
    std::string bytes = ReadFile(locked);
    // Half the file takes away the end, where qpdf puts the cross-reference table and the trailer
    // that names the encryption dictionary.
    bytes.resize(bytes.size() / 2);
    WriteFile(m_dir / "cut.pdf", bytes);
    Decrypt(m_dir / "cut.pdf", m_dir / "cut_dec.pdf", "uživatel");
    ASSERT_EQ(m_recorder.messages.size(), 1u);
    EXPECT_EQ(g_lastFileFailed, 1);
    EXPECT_FALSE(fs::exists(m_dir / "cut_dec.pdf"));
}

TEST_F(RemoveProtectionTest, OnlyEmbeddedFilesEncryptedComeOutDecrypted)
{
    // /StmF and /StrF Identity, /EFF AESV3: pages in the clear, attachments encrypted.
    const fs::path locked = fs::path(HESLOVNA_TEST_DATA_DIR) / "enc-r6-aes256-embedded-files-only.pdf";
    Decrypt(locked, m_dir / "attachments_dec.pdf", "asdfqwer");
    ASSERT_EQ(g_lastFileFailed, 0);
    EXPECT_NE(QpdfEncryption(m_dir / "attachments_dec.pdf").find("File is not encrypted"), std::string::npos);
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(m_dir / "attachments_dec.pdf")).exitCode, 0);
    // Attachments, pages and metadata equal what qpdf decrypts.
    EXPECT_EQ(CompareObjects(locked, "asdfqwer", m_dir / "attachments_dec.pdf", ""), "");

    Decrypt(locked, m_dir / "wrong_dec.pdf", "jine-heslo");
    EXPECT_EQ(m_recorder.messages.back().first, messages::kWrongPassword);
    EXPECT_FALSE(fs::exists(m_dir / "wrong_dec.pdf"));
}

TEST_F(RemoveProtectionTest, EncryptionPodofoCannotHandleGetsTheLongMessage)
{
    // Strings under a crypt filter the file does not declare: the same file
    // with /StrF naming one (same length, so offsets stay valid).
    std::string bytes = ReadFile(fs::path(HESLOVNA_TEST_DATA_DIR) / "enc-r6-aes256-embedded-files-only.pdf");
    const size_t at = bytes.find("/StrF/Identity");
    ASSERT_NE(at, std::string::npos);
    // "/StrF/Identity" has 14 characters and "/StrF/Unknown" 13, so the trailing space makes up
    // the difference.
    bytes.replace(at, 14, "/StrF/Unknown ");
    WriteFile(m_dir / "unknown.pdf", bytes);
    // The password is the right one, so the failure can only come from the unknown filter and must
    // not be reported as a wrong password.
    Decrypt(m_dir / "unknown.pdf", m_dir / "unknown_dec.pdf", "asdfqwer");
    ASSERT_EQ(m_recorder.messages.size(), 1u);
    EXPECT_EQ(m_recorder.messages[0].first, messages::kDecryptSaveFailed);
    EXPECT_EQ(m_recorder.messages[0].second, messages::kErrorCaption);
    EXPECT_FALSE(fs::exists(m_dir / "unknown_dec.pdf"));
}

TEST_F(RemoveProtectionTest, MissingDocumentIdCountsAsEmpty)
{
    // RC4 40-bit without /ID in the trailer: the key is made with an empty one.
    const fs::path locked = fs::path(HESLOVNA_TEST_DATA_DIR) / "enc-r2-rc4-40-no-id.pdf";
    Decrypt(locked, m_dir / "no_id_dec.pdf", "");
    ASSERT_EQ(g_lastFileFailed, 0);
    EXPECT_NE(QpdfEncryption(m_dir / "no_id_dec.pdf").find("File is not encrypted"), std::string::npos);
    EXPECT_EQ(CompareObjects(locked, "", m_dir / "no_id_dec.pdf", ""), "");
}

TEST_F(RemoveProtectionTest, SaslprepPasswordIsPreparedLikeTheProducerDid)
{
    // Typed with a feminine ordinal and a soft hyphen; SASLprep maps them away.
    const fs::path locked = fs::path(HESLOVNA_TEST_DATA_DIR) / "enc-r6-aes256-saslprep-pw.pdf";
    Decrypt(locked, m_dir / "sasl_dec.pdf", "S\xC2\xAASL\xC2\xADprep");
    ASSERT_EQ(g_lastFileFailed, 0);
    // The ordinal became "a" and the soft hyphen vanished, so qpdf is given the prepared form,
    // eight ASCII letters.
    EXPECT_EQ(CompareObjects(locked, "SaSLprep", m_dir / "sasl_dec.pdf", ""), "");
}

TEST_F(RemoveProtectionTest, PasswordsSaslprepRefusesOpenWithTheirBytes)
{
    // Other programs hash an AES-256 password's UTF-8 bytes as they are;
    // SASLprep prohibits the first two characters and maps the others.
    struct Typed
    {
        const char* name;
        // The backslashes are doubled so that printf, not the C++ compiler, turns the octal into
        // bytes; the next field holds the same password for Decrypt.
        const char* octal; // for the shell's printf
        const char* bytes;
    };
    for (const Typed& typed : {Typed{"emoji", "Heslo\\360\\237\\230\\200", "Heslo\xF0\x9F\x98\x80"},
                               Typed{"tab", "tab\\theslo", "tab\theslo"},
                               Typed{"soft_hyphen", "mekky\\302\\255spojovnik", "mekky\xC2\xADspojovnik"},
                               Typed{"no_break_space", "ne\\302\\240zalomit", "ne\xC2\xA0zalomit"}}) {
        SCOPED_TRACE(typed.name);
        // The double quotes around the substitution keep the result one argument, even with a tab
        // in it.
        const std::string user = std::string("\"$(printf '") + typed.octal + "')\"";
        // A leading "O" sets the owner password apart from the user one, so the loop below really
        // opens the file in two ways.
        const std::string owner = std::string("\"$(printf 'O") + typed.octal + "')\"";
        const fs::path locked = Protect(std::string(typed.name) + ".pdf", "--encrypt " + user + " " + owner + " 256 --");
        for (const std::string& password : {std::string(typed.bytes), "O" + std::string(typed.bytes)}) {
            const fs::path output = m_dir / (std::string(typed.name) + "_dec.pdf");
            // Both passwords write to the same path; a leftover from the first could otherwise
            // pass for the result of the second.
            fs::remove(output);
            Decrypt(locked, output, password);
            ExpectPlainCopyOf(locked, password, output);
        }
        m_recorder.messages.clear();
        // For the emoji case this is the password cut off before the character SASLprep refuses,
        // which must not open the file.
        Decrypt(locked, m_dir / "wrong_dec.pdf", "Heslo");
        EXPECT_EQ(g_lastFileFailed, 1);
        EXPECT_FALSE(fs::exists(m_dir / "wrong_dec.pdf"));
        // Drops the message of the expected failure, or ExpectPlainCopyOf would fail in the next
        // round.
        m_recorder.messages.clear();
    }
}

} // namespace
