// Damaged files, one small fixture per kind of damage, protected or
// unprotected and judged by qpdf and pdftotext: the copy must have the pages
// qpdf's own recovery finds and the text of qpdf's rewrite of the same input
// (mutool's, where qpdf gives up); what cannot be recovered honestly is
// refused with nothing written.
#include "DecryptPdf.h"
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "Messages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace heslovna;

using namespace testing_support;

namespace {

constexpr const char* kPassword = "heslo";

using Damage = std::function<void(std::string&)>;

std::string::size_type Last(const std::string& bytes, const char* token)
{
    const auto at = bytes.rfind(token);
    EXPECT_NE(at, std::string::npos) << token;
    return at;
}

// The number after `key` (first occurrence), as text.
std::string NumberAfter(const std::string& bytes, const std::string& key, std::string::size_type from = 0)
{
    auto at = bytes.find(key, from);
    EXPECT_NE(at, std::string::npos) << key;
    at = bytes.find_first_not_of(" \r\n", at + key.size());
    return bytes.substr(at, bytes.find_first_not_of("0123456789", at) - at);
}

// Appends an incremental update that replaces page 1's content; its table
// points a few bytes past the new object, as a broken editor leaves it.
void AppendMisplacedUpdate(std::string& bytes)
{
    const std::string previous = NumberAfter(bytes, "startxref", Last(bytes, "startxref"));
    const std::string contents = NumberAfter(bytes, "/Contents ");
    const std::string root = NumberAfter(bytes, "/Root ");
    const std::string content = "BT /F1 24 Tf 72 720 Td (Strana 1 po zmene) Tj ET";
    const auto at = bytes.size();
    bytes += contents + " 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
             "\nendstream\nendobj\n";
    const auto xref = bytes.size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at + 7);
    bytes += "xref\n0 1\n0000000000 65535 f \n" + contents + " 1\n" + entry + "trailer\n<< /Size 100 /Root " + root +
             " 0 R /Prev " + previous + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// The first stream's /Length key misspelt.
void MisspellFirstStreamLength(std::string& bytes)
{
    const auto length = bytes.rfind("/Length", bytes.find("stream"));
    ASSERT_NE(length, std::string::npos);
    bytes.replace(length, 7, "/Lenxth");
}

// A page's `/Parent N 0 R` becomes `/Parent N \xe0 R`.
void DamageFirstParent(std::string& bytes)
{
    const auto page = bytes.rfind(" obj", bytes.find("/MediaBox"));
    ASSERT_NE(page, std::string::npos);
    const auto at = bytes.find("/Parent ", page);
    ASSERT_LT(at, bytes.find("endobj", page));
    const std::string parent = NumberAfter(bytes, "/Parent ", at);
    bytes[at + 9 + parent.size()] = '\xe0';
}

// The header of page 1's object, where the table points, becomes `N Z obj`.
void DamageFirstPageHeader(std::string& bytes)
{
    const std::string page = NumberAfter(bytes, "/Kids [");
    const auto at = bytes.find("\n" + page + " 0 obj");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 2 + page.size()] = 'Z';
}

// Where the object stream's compressed data starts and ends.
std::pair<std::string::size_type, std::string::size_type> ObjectStreamData(const std::string& bytes)
{
    const auto start = bytes.find("stream\n", bytes.find("/Type /ObjStm")) + 7;
    return {start, bytes.find("\nendstream", start)};
}

// `count` bytes of the object stream's compressed data, from `share` of
// the way in, made 0xff.
Damage GarbleObjectStream(double share, size_t count)
{
    return [share, count](std::string& bytes) {
        const auto [start, end] = ObjectStreamData(bytes);
        const auto at = start + static_cast<std::string::size_type>(static_cast<double>(end - start) * share);
        bytes.replace(at, count, std::string(count, '\xff'));
    };
}

// The header of page `index`'s object (from 0), where the table points,
// becomes `N Z obj`.
void DamagePageHeader(std::string& bytes, size_t index)
{
    auto at = bytes.find("/Kids [") + 7;
    for (size_t i = 0; i < index; ++i)
        at = bytes.find(" R", at) + 2;
    const std::string page = NumberAfter(bytes, " ", at - 1);
    const auto header = bytes.find("\n" + page + " 0 obj");
    ASSERT_NE(header, std::string::npos);
    bytes[header + 2 + page.size()] = 'Z';
}

// The blank before the final trailer's second key becomes `"`.
void DamageTrailerSeparator(std::string& bytes)
{
    const auto at = bytes.find(" /", Last(bytes, "trailer") + 12);
    ASSERT_NE(at, std::string::npos);
    bytes[at] = '"';
}

// The pages qpdf --check reports content errors for; empty when it reports
// other errors.
std::set<std::string> DamagedContentPages(const std::string& report)
{
    std::set<std::string> pages;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ERROR: ", 0) != 0)
            continue;
        if (line.find("errors while decoding content stream") == std::string::npos)
            return {};
        pages.insert(line.substr(0, line.find(':', 7)));
    }
    return pages;
}

struct DamageCase
{
    const char* name;
    const char* source; // "plain", "compressed", "objstm", "aes128", "aes256", "rc4"
    Damage damage;
    bool written;
    // Neither peer makes this copy (mutool writes the still encrypted
    // content): the undamaged source is the reference.
    bool beyondPeers = false;
};

void PrintTo(const DamageCase& damage, std::ostream* out)
{
    *out << damage.name;
}

class DamagedInputTest : public ::testing::TestWithParam<DamageCase>
{
protected:
    void SetUp() override
    {
        WriteSamplePdf(m_dir / "plain.pdf", SampleOptions{4});
        const std::map<std::string, std::string> made = {
            {"compressed", "--compress-streams=y"},
            {"objstm", "--object-streams=generate"},
            {"aes128", "--encrypt heslo heslo 128 --use-aes=y --"},
            {"aes256", "--encrypt heslo heslo 256 --"},
            {"rc4", "--allow-weak-crypto --encrypt heslo heslo 128 --use-aes=n --"},
        };
        // Catalog, pages and outline in one object stream, the outline's
        // items last (one of them garbled in the second).
        const std::map<std::string, std::string> built = {
            {"objstm_outline", ""},
            {"objstm_outline_garbled", " --garbled-item"},
        };
        if (const auto source = built.find(GetParam().source); source != built.end()) {
            const CommandResult made = RunCommand(std::string("python3 ") + HESLOVNA_TEST_TOOLS_DIR +
                                                  "/outlined_object_stream.py " +
                                                  Quote(m_dir / (source->first + ".pdf")) + source->second);
            ASSERT_EQ(made.exitCode, 0) << made.output;
        }
        const auto found = made.find(GetParam().source);
        if (found != made.end()) {
            ASSERT_EQ(RunCommand("qpdf " + found->second + " " + Quote(m_dir / "plain.pdf") + " " +
                                 Quote(m_dir / (found->first + ".pdf")))
                          .exitCode,
                      0);
        }
    }

    bool Encrypted() const { return std::string(GetParam().source).rfind("aes", 0) == 0 || GetParam().source == std::string("rc4"); }

    TempDir m_dir;
    MessageRecorder m_recorder;
};

TEST_P(DamagedInputTest, CopyKeepsWhatQpdfRecoversOrNothingIsWritten)
{
    const DamageCase& damage = GetParam();
    std::string bytes = ReadFile(m_dir / (std::string(damage.source) + ".pdf"));
    damage.damage(bytes);
    const fs::path input = m_dir / "damaged.pdf";
    WriteFile(input, bytes);
    const fs::path output = m_dir / (Encrypted() ? "damaged_dec.pdf" : "damaged_enc.pdf");

    g_lastFileFailed = 0;
    {
        const ScopedMessageReporter reporting(m_recorder);
        if (Encrypted())
            DecryptPdf(input, output, kPassword);
        else
            EncryptPdf(input, output, kPassword, kPassword, PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV2, 0);
    }
    if (!damage.written) {
        ASSERT_EQ(m_recorder.messages.size(), 1u);
        EXPECT_EQ(m_recorder.messages[0].first, messages::kUnreadable);
        EXPECT_EQ(g_lastFileFailed, 1);
        EXPECT_FALSE(fs::exists(output));
        return;
    }
    ASSERT_EQ(g_lastFileFailed, 0) << (m_recorder.messages.empty() ? "" : m_recorder.messages[0].first);
    const std::string outputPassword = Encrypted() ? "" : kPassword;
    if (Encrypted()) {
        // What the damage let the right password open, a wrong one still must not.
        const fs::path guessed = m_dir / "guessed_dec.pdf";
        const ScopedMessageReporter reporting(m_recorder);
        DecryptPdf(input, guessed, "spatne");
        EXPECT_EQ(g_lastFileFailed, 1);
        EXPECT_FALSE(fs::exists(guessed));
        g_lastFileFailed = 0;
    }

    // qpdf's own recovery of the same input is the reference, or mutool's
    // where qpdf finds no trailer to start from, or (when neither recovers)
    // the undamaged source: the cut took nothing the pages need.
    const fs::path rewritten = m_dir / "reference.pdf";
    const auto rewrite = [&](const std::string& command, const fs::path& from) {
        return RunCommand(command + " " + Quote(from) + " " + Quote(rewritten)).exitCode;
    };
    if (damage.beyondPeers ||
        (rewrite("qpdf --password=heslo --decrypt", input) == 2 && rewrite("mutool clean -D -p heslo", input) != 0)) {
        ASSERT_EQ(rewrite("qpdf --password=heslo --decrypt", m_dir / (std::string(damage.source) + ".pdf")), 0);
    }
    // qpdf finds nothing wrong in the copy, or only content that is as
    // damaged in its own rewrite of the input.
    const CommandResult check = RunCommand("qpdf --check --password=" + outputPassword + " " + Quote(output));
    if (check.exitCode != 0) {
        EXPECT_EQ(DamagedContentPages(check.output),
                  DamagedContentPages(RunCommand("qpdf --check " + Quote(rewritten)).output))
            << check.output;
    }
    EXPECT_EQ(QpdfPageCount(output, outputPassword), QpdfPageCount(rewritten));
    EXPECT_EQ(PdfText(output, outputPassword), PdfText(rewritten));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedInputTest,
    ::testing::Values(
        DamageCase{"junk_before_header", "plain",
                   [](std::string& b) { b.insert(0, "From: posta@example.org\r\nSubject: smlouva\r\n\r\n"); }, true},
        DamageCase{"offsets_shifted", "compressed",
                   [](std::string& b) { b.insert(b.find('\n') + 1, "% pridany radek, vsechno se posune\n"); }, true},
        DamageCase{"startxref_points_nowhere", "plain",
                   [](std::string& b) {
                       const auto at = Last(b, "startxref") + 10;
                       b.replace(at, b.find('\n', at) - at, "99");
                   },
                   true},
        DamageCase{"final_trailer_missing", "plain", [](std::string& b) { b.resize(Last(b, "trailer")); }, true},
        DamageCase{"table_and_trailer_cut_off", "compressed", [](std::string& b) { b.resize(Last(b, "xref")); }, true},
        DamageCase{"last_object_truncated", "plain",
                   [](std::string& b) { b.resize(b.rfind("endobj", Last(b, "xref")) - 3); }, true},
        DamageCase{"object_stream_without_its_table", "objstm",
                   [](std::string& b) {
                       const auto at = Last(b, "startxref") + 10;
                       b.replace(at, b.find('\n', at) - at, "1");
                   },
                   true},
        DamageCase{"update_points_past_its_object", "plain", AppendMisplacedUpdate, true},
        DamageCase{"encrypted_table_damaged", "aes256",
                   [](std::string& b) { b.replace(Last(b, "xref") + 5, 20, std::string(20, '7')); }, true},
        DamageCase{"encrypted_with_junk_and_no_trailer", "aes128",
                   [](std::string& b) { b.insert(0, "garbage\n"); b.resize(Last(b, "startxref")); }, true},
        DamageCase{"rc4_startxref_wrong", "rc4",
                   [](std::string& b) {
                       const auto at = Last(b, "startxref") + 10;
                       b.replace(at, b.find('\n', at) - at, "12");
                   },
                   true},
        // A page whose object is gone: qpdf writes three pages, we refuse.
        DamageCase{"page_object_lost", "plain",
                   [](std::string& b) {
                       const std::string page = NumberAfter(b, "/Kids [");
                       const auto at = b.find("\n" + page + " 0 obj") + 1;
                       b[at + page.size() + 3] = 'x';
                       b.resize(Last(b, "xref"));
                   },
                   false},
        // The keyword after a stream's data is damaged: the next object
        // must not be taken for part of the data.
        DamageCase{"endstream_keyword_damaged", "compressed",
                   [](std::string& b) {
                       b.replace(b.find("endstream"), 9, "end#tream");
                       b.resize(Last(b, "xref"));
                   },
                   true},
        // Zeros over a stream's last bytes and its keyword, the table gone:
        // the object after it is still found.
        DamageCase{"stream_end_zeroed", "rc4",
                   [](std::string& b) {
                       const auto at = b.find("endstream", b.find("/Contents ")) - 20;
                       b.replace(at, 29, std::string(12, '\0'));
                       b.resize(Last(b, "xref"));
                   },
                   true},
        // Content that no longer decodes is carried through as it is.
        DamageCase{"content_damaged_in_a_rebuilt_file", "compressed",
                   [](std::string& b) {
                       b[b.find("stream", b.find("/Filter /FlateDecode")) + 20] ^= 0x55;
                       b.resize(Last(b, "xref"));
                   },
                   true},
        // A page's content whose object is gone: a blank page would hide
        // the loss.
        DamageCase{"page_content_lost", "plain",
                   [](std::string& b) {
                       const std::string contents = NumberAfter(b, "/Contents ");
                       b[b.find("\n" + contents + " 0 obj") + 1 + contents.size() + 3] = 'x';
                       b.resize(Last(b, "xref"));
                   },
                   false},
        // A damaged /UE: the password still opens the file, but the key it
        // yields decrypts everything to noise.
        DamageCase{"aes256_file_key_damaged", "aes256",
                   [](std::string& b) {
                       const auto at = b.find("/UE <") + 10;
                       b[at] = b[at] == '0' ? '1' : '0';
                   },
                   false},
        // A misspelt /Length: the data runs up to "endstream".
        DamageCase{"stream_without_length", "plain", MisspellFirstStreamLength, true},
        DamageCase{"encrypted_stream_without_length", "aes128", MisspellFirstStreamLength, true},
        // For AES-256 /Length only informs; /U and /Perms prove the key.
        DamageCase{"aes256_key_length_damaged", "aes256",
                   [](std::string& b) { b.insert(b.find("/Standard /Length 256") + 21, "\xe0"); }, true},
        // The encryption dictionary is found by scanning the file.
        DamageCase{"aes256_trailer_cut_off", "aes256", [](std::string& b) { b.resize(Last(b, "trailer")); }, true,
                   true},
        // Up to revision 4 the key is made with the /ID: without it the
        // right password cannot open the file, which is damaged.
        DamageCase{"aes128_identifier_lost", "aes128",
                   [](std::string& b) {
                       const auto at = Last(b, "/ID [");
                       b.erase(at, b.find(']', at) + 1 - at);
                   },
                   false},
        // A required entry of the encryption dictionary damaged: damage,
        // not an encryption the program does not support.
        // A stray byte in a page's /Parent: the table's own reading fails,
        // the rebuilt one reads the page leniently and restores /Parent.
        DamageCase{"page_parent_damaged", "plain", DamageFirstParent, true},
        DamageCase{"encrypted_page_parent_damaged", "aes128", DamageFirstParent, true},
        // Its /Contents key damaged too: a blank page would hide the loss.
        DamageCase{"page_parent_and_contents_damaged", "plain",
                   [](std::string& b) {
                       b.replace(b.find("/Contents", b.rfind(" obj", b.find("/MediaBox"))), 9, "/C\xc3ntents");
                       DamageFirstParent(b);
                   },
                   false},
        // A stray byte in a page's header where the table points: the
        // table's entry holds, and the page keeps its content (qpdf writes
        // the page as null).
        DamageCase{"page_header_damaged", "plain", DamageFirstPageHeader, true, true},
        DamageCase{"encrypted_page_header_damaged", "aes128", DamageFirstPageHeader, true, true},
        // The same in a file read through a rebuilt table (page 1's /Parent
        // damaged): the table's word still holds for page 2.
        DamageCase{"page_header_damaged_in_a_rebuilt_file", "plain",
                   [](std::string& b) {
                       DamagePageHeader(b, 1);
                       DamageFirstParent(b);
                   },
                   true, true},
        // A page's /Contents key spoilt in a rebuilt file: a blank page
        // would hide the loss.
        DamageCase{"page_contents_key_damaged_in_a_rebuilt_file", "plain",
                   [](std::string& b) {
                       const auto page = b.rfind(" obj", b.find("/MediaBox"));
                       b[b.find("/Contents", page) + 3] = '\xc8';
                       b.resize(Last(b, "xref"));
                   },
                   false},
        // A stray byte makes a token of its own in the trailer: the rebuilt
        // table reads the trailer's keys around it.
        DamageCase{"trailer_stray_token", "plain", DamageTrailerSeparator, true},
        DamageCase{"encrypted_trailer_stray_token", "aes128", DamageTrailerSeparator, true},
        // The outline's header spoilt and a page content's dictionary not
        // closed: the rebuilt table, which reads the content leniently and
        // loses only the outline, is still the better reading (qpdf loses
        // that page's text).
        DamageCase{"outline_header_and_content_dictionary_damaged", "plain",
                   [](std::string& b) {
                       b[b.rfind(" obj", b.find("/Type /Outlines")) + 2] = '"';
                       b[b.find(" >>\nstream\nBT") + 2] = '\xc8';
                   },
                   true, true},
        // An object stream whose Flate data is damaged past the page tree:
        // what decodes is read, a member that does not read is left out.
        DamageCase{"object_stream_checksum_damaged", "objstm_outline",
                   [](std::string& b) { b[ObjectStreamData(b).second - 1] ^= 0x5a; }, true},
        DamageCase{"object_stream_end_garbled", "objstm_outline",
                   [](std::string& b) { b.replace(ObjectStreamData(b).second - 18, 14, std::string(14, '\xff')); },
                   true},
        DamageCase{"object_stream_member_garbled", "objstm_outline_garbled", [](std::string&) {}, true},
        // Damage in its pages: they are lost, and so is the document.
        DamageCase{"object_stream_pages_garbled", "objstm_outline", GarbleObjectStream(0.2, 6), false},
        DamageCase{"encryption_filter_key_damaged", "aes128",
                   [](std::string& b) { b[b.find("/Filter /Standard") + 1] = '\x7f'; }, false}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

} // namespace
