// Output names and the byte forms of typed passwords.
#include "Failure.h"
#include "Messages.h"
#include "OutputNaming.h"
#include "PasswordPolicy.h"
#include "security/PasswordEncoding.h"

#include <gtest/gtest.h>

using namespace heslovna;

namespace {

// Checks how an output path is derived from an input path, which bytes a typed password becomes in
// each encoding, and which passwords are refused for protecting. Naming and refusal are
// table-driven: a case struct feeds a parameterised fixture, and one test body runs for each row.
// The encoding tests call the password functions directly and compare exact bytes. No test shares
// state with another, so rows and tests can be added or reordered freely.
struct NamingCase
{
    const char* input;
    const char* suffix;
    const char* output;
};

// Empty on purpose: it only ties TEST_P to the parameter type.
class OutputNamingTest : public ::testing::TestWithParam<NamingCase>
{
};

TEST_P(OutputNamingTest, ReplacesTheExtensionOfTheFileNameOnly)
{
    EXPECT_EQ(OutputPathFor(GetParam().input, GetParam().suffix), GetParam().output);
}

// Only a dot after the last separator starts an extension, and both slash kinds separate: the dot
// in "ver.2" stays and "report" simply gains the suffix. "a.b.pdf" loses just its last part, and a
// name that is all extension, ".pdf", leaves "_enc.pdf".
INSTANTIATE_TEST_SUITE_P(
    Paths, OutputNamingTest,
    ::testing::Values(NamingCase{"C:\\dir\\report.PDF", kEncryptedSuffix, "C:\\dir\\report_enc.pdf"},
                      NamingCase{"C:\\dir\\a.b.pdf", kEncryptedSuffix, "C:\\dir\\a.b_enc.pdf"},
                      NamingCase{"C:\\ver.2\\report", kEncryptedSuffix, "C:\\ver.2\\report_enc.pdf"},
                      NamingCase{"/home/eva/ver.2/report", kDecryptedSuffix, "/home/eva/ver.2/report_dec.pdf"},
                      NamingCase{"/home/eva/a.txt", kDecryptedSuffix, "/home/eva/a_dec.pdf"},
                      NamingCase{"/home/eva/smlouva č. 5.pdf", kEncryptedSuffix, "/home/eva/smlouva č. 5_enc.pdf"},
                      NamingCase{"/home/eva/.pdf", kEncryptedSuffix, "/home/eva/_enc.pdf"}));

TEST(PasswordEncodingTest, PdfDocEncodingCoversWesternLettersButNotCzechHacek)
{
    EXPECT_EQ(password::ToPdfDocEncoding("abc"), std::optional<std::string>("abc"));
    EXPECT_EQ(password::ToPdfDocEncoding("Šáž€"), std::optional<std::string>("\x97\xE1\x9E\xA0"));
    // One letter without a code fails the whole conversion: š alone would convert, č does not, and
    // no partial result comes back.
    EXPECT_EQ(password::ToPdfDocEncoding("čeština"), std::nullopt);
    EXPECT_EQ(password::ToPdfDocEncoding("ř"), std::nullopt);
}

TEST(PasswordEncodingTest, WindowsCodePagesMapCzechAndWesternLetters)
{
    EXPECT_EQ(password::ToWindows1250("čřěů"), std::optional<std::string>("\xE8\xF8\xEC\xF9"));
    // The euro sign is 0x80 here but 0xA0 in PDFDocEncoding above, so the two encodings are not
    // interchangeable.
    EXPECT_EQ(password::ToWindows1252("äöü€"), std::optional<std::string>("\xE4\xF6\xFC\x80"));
    EXPECT_EQ(password::ToWindows1252("č"), std::nullopt);
    EXPECT_EQ(password::ToWindows1250("\xC3"), std::nullopt); // broken UTF-8
}

TEST(PasswordEncodingTest, DecomposedLettersAreComposed)
{
    EXPECT_EQ(password::NormalizeNfc("e\xCC\x81"), "\xC3\xA9"); // e + combining acute -> é
    EXPECT_EQ(password::ForAes256("e\xCC\x81"), "\xC3\xA9");
}

TEST(PasswordEncodingTest, OpeningTriesEveryLikelyEncodingForOlderRevisions)
{
    const auto older = password::CandidatesForOpening("čaj", 4);
    // The literals are split because a hex escape runs on over hex digits: "\x8Daj" would swallow
    // the "a". Candidate order is compared too. PDFDocEncoding and Windows-1252 have no č, so they
    // add nothing.
    EXPECT_EQ(older, (std::vector<std::string>{"\xC4\x8D" "aj", "\xE8" "aj"})); // UTF-8, Windows-1250
    const auto latin = password::CandidatesForOpening("é", 3);
    // Equal byte forms are listed once, so three encodings yield a single "\xE9".
    EXPECT_EQ(latin, (std::vector<std::string>{"\xC3\xA9", "\xE9"})); // PDFDoc = 1250 = 1252 here
    EXPECT_EQ(password::CandidatesForOpening("čaj", 6), (std::vector<std::string>{"\xC4\x8D" "aj"}));
}

struct RefusalCase
{
    const char* password;
    Strength strength;
    const char* message; // nullptr: accepted
};

class PasswordPolicyTest : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(PasswordPolicyTest, RefusesPasswordsThatCannotProtect)
{
    const std::optional<Failure> refusal = RefuseForBatch(ProtectionPassword(GetParam().password, GetParam().strength));
    if (GetParam().message) {
        // Must be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(refusal);
        EXPECT_STREQ(MessageFor(*refusal).text, GetParam().message);
        EXPECT_STREQ(MessageFor(*refusal).caption, messages::kMessageCaption);
    } else {
        EXPECT_EQ(refusal, std::nullopt);
    }
}

constexpr auto kAes128 = Strength::Aes128;
constexpr auto kAes256 = Strength::Aes256;

// AES-128 rows refuse anything outside printable ASCII, even "šárka", whose letters PDFDocEncoding
// has. With AES-256, "čeština" passes, and refusals depend on what SASLprep does: it prohibits the
// bell character, turns U+00A0 and U+3000 into plain spaces, drops U+00AD and U+200D, and rewrites
// compatibility or decomposed forms, such as U+FB01 to "fi" or c plus U+030C to č. An ordinary
// space is accepted.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordPolicyTest,
    ::testing::Values(RefusalCase{"", kAes128, messages::kEmptyPassword},
                      RefusalCase{"", kAes256, messages::kEmptyPassword},
                      RefusalCase{"čeština", kAes128, messages::kPasswordNotAscii},
                      RefusalCase{"čeština", kAes256, nullptr},
                      RefusalCase{"šárka", kAes128, messages::kPasswordNotAscii},
                      RefusalCase{"Grüße", kAes128, messages::kPasswordNotAscii},
                      RefusalCase{"tab\tin", kAes128, messages::kPasswordNotAscii},
                      RefusalCase{"Grüße€", kAes256, nullptr},
                      RefusalCase{"Příliš žluťoučký kůň", kAes256, nullptr},
                      RefusalCase{"pw158873 ~!@#$%^&*()", kAes128, nullptr},
                      RefusalCase{"tab\x07zvonek", kAes256, messages::kPasswordRejectedBySaslprep},
                      // What SASLprep would change: readers that skip it would not open the file.
                      RefusalCase{"pevná\u00A0mezera", kAes256, messages::kPasswordInvisibleCharacter},
                      RefusalCase{"ideografická\u3000mezera", kAes256, messages::kPasswordInvisibleCharacter},
                      RefusalCase{"měkký\u00ADspojovník", kAes256, messages::kPasswordInvisibleCharacter},
                      RefusalCase{"nulová\u200Bšířka", kAes256, messages::kPasswordInvisibleCharacter},
                      RefusalCase{"spojovač\u200D", kAes256, messages::kPasswordInvisibleCharacter},
                      RefusalCase{"\uFB01alka", kAes256, messages::kPasswordSpecialCharacter},
                      RefusalCase{"\uFF28\uFF45\uFF53\uFF4C\uFF4F", kAes256, messages::kPasswordSpecialCharacter},
                      RefusalCase{"m\u00B2", kAes256, messages::kPasswordSpecialCharacter},
                      RefusalCase{"c\u030Caj", kAes256, messages::kPasswordSpecialCharacter},
                      RefusalCase{"heslo s mezerou", kAes256, nullptr},
                      RefusalCase{"heslo", kAes128, nullptr}));

} // namespace
