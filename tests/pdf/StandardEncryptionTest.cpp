// Our AES handler and the string repairs, at the byte level.
#include "DecryptPdf.h"
#include "LastFileFailed.h"
#include "TestSupport.h"
#include "security/StandardEncryption.h"

#include <gtest/gtest.h>

using namespace heslovna;

using namespace testing_support;

namespace {

TEST(StandardEncryptionTest, EncryptedStringsNeverStartWithALittleEndianMark)
{
    // PoDoFo would byte-swap such a string when writing it. One IV in 65536
    // would start with FF FE; 300000 tries make a regression near certain
    // to show.
    const auto handler = standard_security::Create("a", "a", 0, Strength::Aes256);
    handler->GenerateEncryptionKey(PoDoFo::PdfString("0123456789abcdef"));
    const unsigned char plain[1] = {'x'};
    unsigned char out[48];
    const PoDoFo::pdf_long length = handler->CalculateStreamLength(1);
    ASSERT_EQ(length, 32);
    for (int i = 0; i < 300000; ++i) {
        handler->Encrypt(plain, 1, out, length);
        ASSERT_FALSE(out[0] == 0xFF && out[1] == 0xFE) << "after " << i << " strings";
    }
}

TEST(StandardEncryptionTest, Aes256PasswordsArePreparedWithSaslprep)
{
    EXPECT_EQ(standard_security::PrepareAes256Password("S\xC2\xAASL\xC2\xADprep"), std::optional<std::string>("SaSLprep"));
    EXPECT_EQ(standard_security::PrepareAes256Password(std::string(200, 'x'))->size(), 127u);
    EXPECT_EQ(standard_security::PrepareAes256Password("bell\x07"), std::nullopt);
}

TEST(StandardEncryptionTest, BinaryStringsSurviveAes256Decryption)
{
    // A byte string that begins like a UTF-16LE mark must come back byte for
    // byte, after PoDoFo's padding has been removed.
    TempDir dir;
    SampleOptions options;
    options.keywords = "<FFFE41424344>";
    WriteSamplePdf(dir / "plain.pdf", options);
    ASSERT_EQ(RunCommand("qpdf --encrypt u o 256 -- " + Quote(dir / "plain.pdf") + " " + Quote(dir / "locked.pdf"))
                  .exitCode,
              0);
    MessageRecorder recorder;
    const ScopedMessageReporter reporting(recorder);
    g_lastFileFailed = 0;
    DecryptPdf(dir / "locked.pdf", dir / "out.pdf", "u");
    ASSERT_EQ(g_lastFileFailed, 0);
    EXPECT_EQ(CompareObjects(dir / "locked.pdf", "u", dir / "out.pdf", ""), "");
}

} // namespace
