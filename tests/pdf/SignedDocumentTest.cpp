// Digitally signed documents: the routines find the signature in the
// document they have open and ask the installed policy before writing.
#include "DecryptPdf.h"
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "SignedDocumentPolicy.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace heslovna;

using namespace testing_support;
using PoDoFo::PdfEncrypt;

namespace {

// Checks that EncryptPdf and DecryptPdf recognise a signed document and let the installed policy
// decide whether it may be rewritten. RecordingPolicy gives a fixed answer and keeps the paths it
// was asked about, so a test can tell a question from silence. WriteSignedPdf builds the inputs,
// one layout for each way a signature field can be attached, and pdfsig first confirms what those
// fixtures contain. The policy and the message reporter are installed through scoped objects and
// must be in place before the routine runs.
class RecordingPolicy : public SignedDocumentPolicy
{
public:
    explicit RecordingPolicy(bool answer)
        : m_answer(answer)
    {
    }
    bool MayRewrite(const std::filesystem::path& input) override
    {
        asked.push_back(input);
        return m_answer;
    }
    std::vector<fs::path> asked;

private:
    bool m_answer;
};

class SignedDocumentTest : public ::testing::Test
{
protected:
    // The policy is installed for this one call only and is held by the caller, who reads its list
    // of questions afterwards.
    void Encrypt(const fs::path& input, RecordingPolicy& policy)
    {
        const ScopedMessageReporter reporting(m_recorder);
        const ScopedSignedDocumentPolicy asking(policy);
        g_lastFileFailed = 0;
        EncryptPdf(input, m_dir / "out.pdf", "heslo", "heslo", PdfEncrypt::ePdfEncryptAlgorithm_AESV2, 0);
    }

    TempDir m_dir;
    MessageRecorder m_recorder;
};

struct Layout
{
    const char* name;
    // True when the routines must ask about the document: it has a signature field and that field
    // has a value, its own or an inherited one.
    bool signedDocument;
};

const Layout kLayouts[] = {
    {"signed", true},
    {"inherited", true},       // /FT on the parent field
    {"kid-first", true},       // /Fields lists the widget before its parent
    {"value-inherited", true}, // /FT and /V on the parent; /Fields lists only the widget
    {"deep", true},            // the widget 100 fields down
    {"annots-only", true},     // on the page only, in no /Fields
    {"unsigned", false},
};

// The oracle: poppler finds and validates the same signatures, except that
// it reads a signature's value only from the widget itself (/V is
// inheritable, so such a field is treated as signed here).
TEST(SignedFixtureTest, CarriesASignaturePopplerFinds)
{
    TempDir dir;
    for (const Layout& layout : kLayouts) {
        WriteSignedPdf(dir / "signed.pdf", layout.name);
        const CommandResult check = RunCommand("pdfsig " + Quote(dir / "signed.pdf"));
        const bool valueOnParent = std::string(layout.name) == "value-inherited";
        // For "deep" both parts are true and pdfsig must report a valid signature;
        // "value-inherited" and "unsigned" give false, so there it must not.
        EXPECT_EQ(check.output.find("Signature is Valid") != std::string::npos, layout.signedDocument && !valueOnParent)
            << layout.name << "\n" << check.output;
        // Holds for "unsigned" too: that layout does have a signature field, only without a value,
        // so it tests more than a document with no field at all.
        EXPECT_NE(check.output.find("Signature #1"), std::string::npos) << layout.name << "\n" << check.output;
    }
}

class SignatureDetectionTest : public SignedDocumentTest, public ::testing::WithParamInterface<Layout>
{
};

// Declining skips the file silently; no output, the flag set.
// Also with the fields, widgets and pages in object streams, where the
// search follows what their first parse told of them.
TEST_P(SignatureDetectionTest, OnlyASignedFieldWithAValueIsAskedAbout)
{
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "in object streams" : "objects of their own");
        WriteSignedPdf(m_dir / "input.pdf", GetParam().name);
        if (packed) {
            const CommandResult made = RunCommand("qpdf --object-streams=generate " + Quote(m_dir / "input.pdf") + " " +
                                                  Quote(m_dir / "packed.pdf"));
            ASSERT_EQ(made.exitCode, 0) << made.output;
            fs::rename(m_dir / "packed.pdf", m_dir / "input.pdf");
        }
        RecordingPolicy declining(false);
        Encrypt(m_dir / "input.pdf", declining);
        if (GetParam().signedDocument) {
            EXPECT_EQ(declining.asked, (std::vector<fs::path>{m_dir / "input.pdf"}));
            EXPECT_EQ(g_lastFileFailed, 1);
            EXPECT_FALSE(fs::exists(m_dir / "out.pdf"));
        } else {
            EXPECT_TRUE(declining.asked.empty());
            EXPECT_EQ(g_lastFileFailed, 0);
            EXPECT_EQ(QpdfPageCount(m_dir / "out.pdf", "heslo"), 1);
        }
        EXPECT_TRUE(m_recorder.messages.empty());
        EXPECT_EQ(m_dir.Entries().size(), GetParam().signedDocument ? 1u : 2u) << "no temporary file left";
        fs::remove(m_dir / "out.pdf");
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SignatureDetectionTest, ::testing::ValuesIn(kLayouts), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest allows no hyphens in test names, so "kid-first" becomes "kid_first".
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST_F(SignedDocumentTest, AcceptedSignedDocumentIsWrittenWithItsSignatureField)
{
    WriteSignedPdf(m_dir / "input.pdf");
    RecordingPolicy accepting(true);
    Encrypt(m_dir / "input.pdf", accepting);
    EXPECT_EQ(accepting.asked.size(), 1u);
    EXPECT_EQ(g_lastFileFailed, 0);
    EXPECT_EQ(RunCommand("qpdf --check --password=heslo " + Quote(m_dir / "out.pdf")).exitCode, 0);
    // Object 5 holds the signature's value in the input. Looking it up by the same number in the
    // output relies on the writer keeping object numbers.
    const std::string value = RunCommand("qpdf --password=heslo --show-object=5 " + Quote(m_dir / "out.pdf")).output;
    EXPECT_NE(value.find("/Type /Sig"), std::string::npos) << value;
    EXPECT_NE(value.find("/ByteRange [ 0 "), std::string::npos) << value;
}

TEST_F(SignedDocumentTest, WithoutAPolicySignedDocumentsAreWrittenLikeAnyOther)
{
    WriteSignedPdf(m_dir / "input.pdf");
    // The fixture's Encrypt is not used here because it would install a policy; only the reporter
    // is set.
    const ScopedMessageReporter reporting(m_recorder);
    g_lastFileFailed = 0;
    EncryptPdf(m_dir / "input.pdf", m_dir / "out.pdf", "heslo", "heslo", PdfEncrypt::ePdfEncryptAlgorithm_AESV2, 0);
    EXPECT_EQ(g_lastFileFailed, 0);
    EXPECT_EQ(QpdfPageCount(m_dir / "out.pdf", "heslo"), 1);
}

TEST_F(SignedDocumentTest, ProtectedSignedDocumentIsAskedAboutOnceOpenedWithItsPassword)
{
    WriteSignedPdf(m_dir / "signed.pdf");
    ASSERT_EQ(RunCommand("qpdf --encrypt heslo heslo 256 -- " + Quote(m_dir / "signed.pdf") + " " +
                         Quote(m_dir / "locked.pdf")).exitCode, 0);
    const ScopedMessageReporter reporting(m_recorder);
    RecordingPolicy declining(false);
    // Stays installed for both calls below, so the list of questions covers the two together.
    const ScopedSignedDocumentPolicy asking(declining);

    g_lastFileFailed = 0;
    DecryptPdf(m_dir / "locked.pdf", m_dir / "out.pdf", "spatne");
    EXPECT_TRUE(declining.asked.empty()) << "a wrong password ends before the document is read";
    ASSERT_EQ(m_recorder.messages.size(), 1u);

    // Reset again, or the 1 expected after declining could be left over from the wrong password.
    g_lastFileFailed = 0;
    DecryptPdf(m_dir / "locked.pdf", m_dir / "out.pdf", "heslo");
    EXPECT_EQ(declining.asked, (std::vector<fs::path>{m_dir / "locked.pdf"}));
    EXPECT_EQ(g_lastFileFailed, 1);
    // The one message is still that of the wrong password from the first call.
    EXPECT_EQ(m_recorder.messages.size(), 1u) << "declining adds no message";
    EXPECT_FALSE(fs::exists(m_dir / "out.pdf"));
}

} // namespace
