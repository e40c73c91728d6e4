// File names beyond the ANSI code page reach the routines intact on Windows:
// the paths are built from UTF-16, as the window and the command line do.
#include "DecryptPdf.h"
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace heslovna;

using namespace testing_support;
using PoDoFo::PdfEncrypt;

namespace {

TEST(WindowsPathsTest, CzechAndGreekNamesRoundTrip)
{
    TempDir dir;
    MessageRecorder recorder;
    const ScopedMessageReporter reporting(recorder);
    // "Účty" and "smlouva č. 5 λ": č, Ú and ů exist in Windows-1250, λ does not.
    const fs::path folder = dir.Path() / fs::path(L"\u00DA\u010Dty");
    fs::create_directory(folder);
    const fs::path input = folder / fs::path(L"smlouva \u010D. 5 \u03BB.pdf");
    WriteSamplePdf(input, SampleOptions{4, "1.4", false});

    const fs::path encrypted = folder / fs::path(L"smlouva \u010D. 5 \u03BB_enc.pdf");
    const fs::path decrypted = folder / fs::path(L"smlouva \u010D. 5 \u03BB_enc_dec.pdf");
    for (const auto algorithm : {PdfEncrypt::ePdfEncryptAlgorithm_AESV2, PdfEncrypt::ePdfEncryptAlgorithm_AESV3}) {
        g_lastFileFailed = 0;
        EncryptPdf(input, encrypted, "heslo", "heslo", algorithm, 0);
        ASSERT_EQ(g_lastFileFailed, 0) << (recorder.messages.empty() ? "" : recorder.messages[0].first);
        g_lastFileFailed = 0;
        DecryptPdf(encrypted, decrypted, "heslo");
        ASSERT_EQ(g_lastFileFailed, 0) << (recorder.messages.empty() ? "" : recorder.messages[0].first);
        // The decrypted copy is the sample again, to the page.
        EXPECT_NE(ReadFile(decrypted).find("(Strana 4)"), std::string::npos);
        fs::remove(encrypted);
        fs::remove(decrypted);
    }
    EXPECT_TRUE(recorder.messages.empty());
    std::vector<std::wstring> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().wstring());
    EXPECT_EQ(left, std::vector<std::wstring>{L"smlouva \u010D. 5 \u03BB.pdf"}) << "no temporary file may stay";
}

} // namespace
