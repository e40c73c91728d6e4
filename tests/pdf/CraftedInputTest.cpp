// Inputs crafted so that a careless reader writes something other than the
// document: a download cut short, a stray encryption dictionary, a shadow
// object, an unencrypted stream where an encrypted one belongs, a missing
// key length, an empty AES stream, decompression bombs behind chains of
// filters. Each must give the document's own text (judged by pdftotext and
// qpdf, against qpdf's reading of the same input) or be refused with
// nothing written, in bounded memory; a wrong password never gives a copy.
#include "DecryptPdf.h"
#include "EncryptPdf.h"
#include "ChildMemory.h"
#include "LastFileFailed.h"
#include "Messages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace heslovna;
using namespace testing_support;

namespace {

constexpr const char* kPassword = "heslo";
// Far below what a bomb takes unchecked (gigabytes), far above what the
// decode budget of a small input allows.
constexpr long kMemoryBoundKiB = 192 * 1024;

struct CraftedCase
{
    const char* kind;        // what tests/tools/crafted_inputs.py builds
    bool protect;            // protect it (otherwise remove its protection)
    const char* refusal;     // the message, or nullptr when it is written
    // Text of the input that is not the document's and must not be in the copy.
    const char* notTheDocument = nullptr;
    // Text the copy must carry where qpdf reads something else (it is
    // then no reference for every object).
    const char* keptUnlikeQpdf = nullptr;
    bool intactPlainInput = false;
};

void PrintTo(const CraftedCase& crafted, std::ostream* out)
{
    *out << crafted.kind;
}

class CraftedInputTest : public ::testing::TestWithParam<CraftedCase>
{
protected:
    void SetUp() override
    {
        const CommandResult made = RunCommand(std::string("python3 ") + HESLOVNA_TEST_TOOLS_DIR + "/crafted_inputs.py " +
                                              GetParam().kind + " " + Quote(m_dir.Path()));
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    void RunRoutine(const std::string& password, MessageRecorder& recorder)
    {
        const ScopedMessageReporter reporting(recorder);
        if (GetParam().protect)
            EncryptPdf(Input(), Output(), password, password, PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV2, 0);
        else
            DecryptPdf(Input(), Output(), password);
    }

    // The routine's messages; the output is written or nothing is.
    std::vector<std::string> Run(const std::string& password)
    {
        MessageRecorder recorder;
        g_lastFileFailed = 0;
        RunRoutine(password, recorder);
        std::vector<std::string> texts;
        for (const auto& [text, caption] : recorder.messages)
            texts.push_back(text);
        EXPECT_EQ(g_lastFileFailed, texts.empty() ? 0 : 1);
        EXPECT_EQ(fs::exists(Output()), texts.empty());
        return texts;
    }

    fs::path Input() const { return m_dir / "crafted.pdf"; }
    bool InputEncrypted() const { return RunCommand("qpdf --is-encrypted " + Quote(Input())).exitCode == 0; }
    fs::path Output() const { return m_dir / (GetParam().protect ? "crafted_enc.pdf" : "crafted_dec.pdf"); }

    TempDir m_dir;
};

TEST_P(CraftedInputTest, GivesTheDocumentOrAnHonestRefusal)
{
    const CraftedCase& crafted = GetParam();
    const std::vector<std::string> messages = Run(kPassword);
    if (crafted.refusal) {
        EXPECT_EQ(messages, std::vector<std::string>{crafted.refusal});
        return;
    }
    ASSERT_TRUE(messages.empty()) << messages.front();
    const std::string outputPassword = crafted.protect ? kPassword : "";
    // qpdf's reading of the same input is the reference; its text is the
    // document's own (exit 3: read with warnings, such as a wrong /Length).
    const fs::path reference = m_dir / "reference.pdf";
    const int made = RunCommand("qpdf --password=heslo --decrypt " + Quote(Input()) + " " + Quote(reference)).exitCode;
    ASSERT_TRUE(made == 0 || made == 3) << made;
    const std::string text = PdfText(Output(), outputPassword);
    EXPECT_NE(text.find("Strana 2, radek 0"), std::string::npos) << text;
    EXPECT_EQ(text, PdfText(reference));
    EXPECT_EQ(QpdfPageCount(Output(), outputPassword), QpdfPageCount(reference));
    EXPECT_EQ(RunCommand("qpdf --check --password=" + outputPassword + " " + Quote(Output())).exitCode, 0);
    const std::string copy = RunCommand("qpdf --qdf --password=" + outputPassword + " " + Quote(Output()) + " -").output;
    if (crafted.notTheDocument) {
        EXPECT_EQ(copy.find(crafted.notTheDocument), std::string::npos);
    }
    if (crafted.keptUnlikeQpdf) {
        EXPECT_NE(copy.find(crafted.keptUnlikeQpdf), std::string::npos);
    }
    // Every string and stream too, not only the page text: as qpdf writes
    // an encrypted input decrypted (it keeps the object numbers then), or
    // as it reads a plain input that is not damaged.
    if (!crafted.keptUnlikeQpdf && !crafted.protect && InputEncrypted()) {
        EXPECT_EQ(CompareObjects(reference, "", Output(), outputPassword), "");
    } else if (crafted.intactPlainInput) {
        EXPECT_EQ(CompareObjects(Input(), "", Output(), outputPassword), "");
    }
}

TEST_P(CraftedInputTest, MemoryStaysBounded)
{
    const std::optional<long> growth = ChildMemoryGrowthKiB([this] {
        MessageRecorder recorder;
        RunRoutine(kPassword, recorder);
    });
    if (!growth) {
        GTEST_SKIP() << "no child process to measure";
    }
    EXPECT_LT(*growth, kMemoryBoundKiB);
}

TEST_P(CraftedInputTest, WrongPasswordNeverGivesACopy)
{
    if (GetParam().protect || !InputEncrypted()) {
        GTEST_SKIP() << "protecting, and a file without a password, take any password";
    }
    const std::vector<std::string> messages = Run("jine-heslo");
    ASSERT_EQ(messages.size(), 1u);
    if (!GetParam().refusal || messages[0] != GetParam().refusal) {
        EXPECT_EQ(messages[0], messages::kWrongPassword);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CraftedInputTest,
    ::testing::Values(
        // The encryption dictionary went with the tail: the page content
        // left is ciphertext, not the document.
        CraftedCase{"cut_download_50", false, messages::kUnreadable},
        CraftedCase{"cut_download_75", false, messages::kUnreadable},
        CraftedCase{"cut_download_90", false, messages::kUnreadable},
        // Only the dictionary the trailer names counts.
        CraftedCase{"stray_encryption_dictionary", false, nullptr},
        // The object the table lists, not the one appended after it.
        CraftedCase{"shadow_object", true, nullptr},
        // Decrypting clear text gives noise, whatever table leads to it:
        // the data is not what an encrypted file holds there.
        CraftedCase{"clear_stream_table_intact", false, messages::kUnreadable},
        CraftedCase{"clear_stream_behind_broken_startxref", false, messages::kUnreadable},
        // The key length the password opens, as qpdf chooses it.
        CraftedCase{"key_length_missing", false, nullptr},
        // Only its initialisation vector: an empty stream.
        CraftedCase{"iv_only_stream", false, nullptr},
        // The dictionary the chain names inside an object stream, never one
        // found at an offset the chain does not give.
        CraftedCase{"encryption_in_object_stream", false, nullptr},
        CraftedCase{"encryption_in_object_stream_behind_decoy", false, nullptr},
        CraftedCase{"encryption_in_object_stream_behind_decoy", true, messages::kAlreadyProtected},
        // Strings by the filter /StrF names, streams by /StmF's.
        CraftedCase{"strings_under_their_own_rc4_filter", false, nullptr},
        CraftedCase{"streams_under_their_own_rc4_filter", false, nullptr},
        // /StmF Identity: streams as stored, strings decrypted.
        CraftedCase{"streams_in_the_clear_identity", false, nullptr},
        // What an update freed stays freed, though an outline points at it.
        CraftedCase{"freed_by_update", false, nullptr, "Strana 3"},
        CraftedCase{"freed_by_update", true, nullptr, "Strana 3"},
        // Also where the table is rebuilt: the update's section is still
        // in the bytes, and its free entries count.
        CraftedCase{"freed_by_update_rebuilt", false, nullptr, "Strana 3"},
        CraftedCase{"freed_by_update_rebuilt", true, nullptr, "Strana 3"},
        // The data runs to "endstream", whatever /Length says.
        CraftedCase{"length_zero", false, nullptr},
        CraftedCase{"length_short", true, nullptr},
        CraftedCase{"length_negative", false, nullptr},
        CraftedCase{"length_short_rc4", false, nullptr},
        // No end of line before "endstream" (qpdf writes none) and AES
        // data that ends in CR or LF: the blocks say what is data.
        CraftedCase{"aes_data_ending_in_cr", false, nullptr},
        CraftedCase{"aes_data_ending_in_lf", false, nullptr},
        CraftedCase{"aes_data_ending_in_lf_rebuilt", false, nullptr},
        // An XMP packet stored in the clear is kept as it is.
        CraftedCase{"metadata_in_the_clear_aes", false, nullptr, nullptr, "<dc:title>Metadata v otevrene podobe"},
        CraftedCase{"metadata_in_the_clear_rc4", false, nullptr, nullptr, "<dc:title>Metadata v otevrene podobe"},
        // Strings as the format reads them: undefined escapes keep their
        // character, line breaks read as LF, also in ciphertext.
        CraftedCase{"string_escapes", true, nullptr, nullptr, nullptr, true},
        CraftedCase{"string_escapes", false, nullptr, nullptr, nullptr, true},
        CraftedCase{"string_escapes_rc4_ciphertext", false, nullptr},
        CraftedCase{"string_escapes_in_object_stream", true, nullptr, nullptr, nullptr, true},
        CraftedCase{"string_escapes_in_object_stream", false, nullptr, nullptr, nullptr, true},
        CraftedCase{"string_escapes_in_object_stream_rebuilt", true, nullptr, nullptr, nullptr, true},
        CraftedCase{"string_escapes_in_encrypted_object_stream_rebuilt", false, nullptr},
        // and in an object read leniently because it is damaged.
        CraftedCase{"string_escapes_damaged_rebuilt", true, nullptr, nullptr, "/Title (On markboth % 100%)"},
        CraftedCase{"string_escapes_rc4_ciphertext_damaged_rebuilt", false, nullptr, nullptr,
                    "/Title (On markboth % 100%)"},
        // Members carried by their own bytes or written anew, each as read.
        CraftedCase{"odd_members_in_object_stream", true, nullptr, nullptr, nullptr, true},
        CraftedCase{"odd_members_in_object_stream", false, nullptr, nullptr, nullptr, true},
        // A key in doubt is proven by what is encrypted, page content or not.
        CraftedCase{"doubtful_key_annotation_only", false, messages::kUnreadable},
        CraftedCase{"doubtful_key_attachment_only", false, messages::kUnreadable},
        CraftedCase{"odd_utf16_aes256", false, nullptr},
        // Damage to one string is damage to that value, not to its object.
        CraftedCase{"short_aes_string", false, nullptr, nullptr, "heslovna tests"},
        CraftedCase{"short_aes_string_rebuilt", false, nullptr, nullptr, "heslovna tests"},
        // A /Length far past the file's end, under each decrypting
        // stream: the data ends at its "endstream".
        CraftedCase{"length_beyond_file_aes", false, nullptr},
        CraftedCase{"length_beyond_file_rc4", false, nullptr},
        // Flate under Flate under ASCIIHex: gigabytes from kilobytes, in
        // the streams PoDoFo decodes itself and in the content checked.
        CraftedCase{"bomb_in_object_stream", true, messages::kUnreadable},
        CraftedCase{"bomb_in_object_stream_rebuilt", true, messages::kUnreadable},
        CraftedCase{"bomb_in_xref_stream", true, messages::kUnreadable},
        // Decoded as far as the damage near its end, the cross-reference
        // stream is as large as a whole one; an object stream the rebuilt
        // table repairs is decoded where the parser reads it.
        CraftedCase{"bomb_in_spoilt_xref_stream", true, messages::kUnreadable},
        CraftedCase{"bomb_in_repaired_object_stream", true, messages::kUnreadable},
        CraftedCase{"bomb_in_object_stream_typed_by_reference", true, messages::kUnreadable},
        CraftedCase{"bomb_in_content_of_cut_file", true, messages::kUnreadable}),
    [](const ::testing::TestParamInfo<CraftedCase>& info) {
        return std::string(info.param.kind) + (info.param.protect && info.param.kind != std::string("shadow_object")
                                                   ? "_protecting"
                                                   : "");
    });

// An object stream whose dictionary is damaged is repaired into the
// rebuilt table's update, where the parser reads its members: their
// strings are still the format's (qpdf gives up on this file).
TEST(DamagedObjectStreamTest, MembersKeepTheStringsTheFormatReads)
{
    TempDir dir;
    const CommandResult made = RunCommand(std::string("python3 ") + HESLOVNA_TEST_TOOLS_DIR + "/crafted_inputs.py " +
                                          "string_escapes_in_damaged_object_stream_rebuilt " + Quote(dir.Path()));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    MessageRecorder recorder;
    {
        const ScopedMessageReporter reporting(recorder);
        EncryptPdf(dir / "crafted.pdf", dir / "crafted_enc.pdf", kPassword, kPassword,
                   PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV2, 0);
    }
    ASSERT_TRUE(recorder.messages.empty()) << recorder.messages.front().first;
    const std::string copy =
        RunCommand(std::string("qpdf --qdf --password=") + kPassword + " " + Quote(dir / "crafted_enc.pdf") + " -").output;
    EXPECT_NE(copy.find("/Title (On markboth % 100%)"), std::string::npos) << copy.substr(0, 2000);
    EXPECT_NE(copy.find("/Subject (radek jedna\\nradek dva\\ntri)"), std::string::npos);
    EXPECT_NE(PdfText(dir / "crafted_enc.pdf", kPassword).find("Strana 2, radek 0"), std::string::npos);
}

// Object streams of an encrypted file are decoded by PoDoFo as soon as
// it has the password: a bomb among them is refused before that, also
// where the table is rebuilt (junk before the header). Documents from the
// oracle's generator (RC4 and AES-256, each with its own password).
TEST(EncryptedObjectStreamBombTest, IsRefusedInBoundedMemory)
{
    for (const auto& [seed, deviations] : {std::pair{"6781", "bomb-objstm"}, std::pair{"6785", "bomb-objstm"},
                                           std::pair{"3434", "bomb-objstm,garbage-prefix"}}) {
        SCOPED_TRACE(seed);
        TempDir dir;
        const fs::path input = dir / "bomb.pdf";
        const CommandResult made = RunCommand(std::string("python3 ") + HESLOVNA_TEST_TOOLS_DIR + "/pdf_oracle/generator.py " +
                                              seed + " " + Quote(input) + " " + deviations);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string record = ReadFile(input.string() + ".json");
        const size_t user = record.find("\"user\": \"");
        ASSERT_NE(user, std::string::npos) << record;
        const std::string password = record.substr(user + 9, record.find('"', user + 9) - user - 9);
        MessageRecorder recorder;
        const std::optional<long> growth = ChildMemoryGrowthKiB([&] {
            const ScopedMessageReporter reporting(recorder);
            DecryptPdf(input, dir / "bomb_dec.pdf", password);
        });
        if (growth) {
            EXPECT_LT(*growth, kMemoryBoundKiB);
        }
        // Once more here, within bounds as just measured, for the message.
        {
            const ScopedMessageReporter reporting(recorder);
            DecryptPdf(input, dir / "bomb_dec.pdf", password);
        }
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].first, messages::kUnreadable);
        EXPECT_FALSE(fs::exists(dir / "bomb_dec.pdf"));
    }
}

// Saved fuzzer inputs whose memory grew past the decode budget of their
// size: refused within a small fraction of the general bound. The second
// one's object stream does not parse, and the rebuilt table repairs it
// into its update, where the parser would decode it; the third one's only
// cross-reference stream is a bomb damaged near its end.
TEST(FuzzRegressionTest, ObjectStreamBombsStayWithinTheBudget)
{
    for (const char* name : {"oom-object-stream-bomb-rebuilt-table",
                             "protect_and_remove_fuzzer-oom-repaired-object-stream-bomb",
                             "protect_and_remove_fuzzer-slow-spoilt-xref-stream-bomb"}) {
        SCOPED_TRACE(name);
        const fs::path input = fs::path(HESLOVNA_TEST_TOOLS_DIR) / ".." / ".." / "fuzz" / "regressions" / name;
        ASSERT_TRUE(fs::exists(input));
        TempDir dir;
        MessageRecorder recorder;
        const std::optional<long> growth = ChildMemoryGrowthKiB([&] {
            const ScopedMessageReporter reporting(recorder);
            EncryptPdf(input, dir / "bomb_enc.pdf", kPassword, kPassword, PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV2, 0);
        });
        if (!growth) {
            GTEST_SKIP() << "no child process to measure";
        }
        EXPECT_LT(*growth, kMemoryBoundKiB / 4);
        EXPECT_FALSE(fs::exists(dir / "bomb_enc.pdf"));
    }
}

// Hybrid files the oracle found written without their page text, crashing
// or refused: page content with a wrong /Length, and RC4 strings with
// streams and object streams in the clear. The copy carries every word of
// every page.
TEST(OracleFindingTest, HybridFilesKeepTheirText)
{
    struct Finding
    {
        const char* seed;
        const char* deviation;
    };
    // A wrong /Length; streams in the clear beside RC4 strings, the object
    // streams too.
    for (const Finding& finding : {Finding{"5705", "length-short"}, Finding{"6027", "length-zero"},
                                   Finding{"5094", "length-negative"}, Finding{"2052", "identity-streams"}}) {
        SCOPED_TRACE(finding.seed);
        TempDir dir;
        const fs::path input = dir / "found.pdf";
        const CommandResult made = RunCommand(std::string("python3 ") + HESLOVNA_TEST_TOOLS_DIR + "/pdf_oracle/generator.py " +
                                              finding.seed + " " + Quote(input) + " " + finding.deviation);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const CommandResult words = RunCommand(
            "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); print(d['user']); "
            "print(' '.join(w for p in d['pages'] for w in (p if isinstance(p, str) else ' '.join(p)).split()))\" " +
            Quote(input.string() + ".json"));
        ASSERT_EQ(words.exitCode, 0) << words.output;
        const std::string password = words.output.substr(0, words.output.find('\n'));
        std::istringstream expected(words.output.substr(words.output.find('\n') + 1));
        MessageRecorder recorder;
        {
            const ScopedMessageReporter reporting(recorder);
            DecryptPdf(input, dir / "found_dec.pdf", password);
        }
        ASSERT_TRUE(recorder.messages.empty()) << recorder.messages.front().first;
        const std::string text = PdfText(dir / "found_dec.pdf");
        for (std::string word; expected >> word;)
            EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

} // namespace
