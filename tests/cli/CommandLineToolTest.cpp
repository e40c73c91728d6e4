// heslovna-cli as a script would use it.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <unistd.h>

using namespace testing_support;

namespace {

// Runs the built heslovna-cli through a shell and judges it as a script would: by exit status,
// printed text and the files it leaves. The fixture gives each test its own folder with two sample
// PDFs, and Cli pipes the password in. RunCommand merges standard error into the output, so an
// expected empty output means silence on both streams. Copies are opened again with qpdf or
// PdfText, because a zero status alone would not show that the content survived.
class CommandLineToolTest : public ::testing::Test
{
protected:
    // Page counts further down rely on a.pdf having three pages with the default options.
    void SetUp() override
    {
        WriteSamplePdf(m_dir / "a.pdf");
        WriteSamplePdf(m_dir / "b.pdf", SampleOptions{2, "1.5", false});
    }

    // '%s' hands standardInput over byte for byte, so the caller decides whether the password ends
    // in a newline. The arguments are pasted in as they are and split into words by the shell, so
    // every path in them has to go through Quote first. A pipeline returns the status of its last
    // command, hence exitCode is the tool's and not printf's.
    CommandResult Cli(const std::string& arguments, const std::string& standardInput)
    {
        return RunCommand("printf '%s' " + Quote(standardInput) + " | " + Quote(HESLOVNA_CLI) + " " + arguments);
    }

    TempDir m_dir;
};

TEST_F(CommandLineToolTest, ProtectsAndUnprotectsManyFilesInOneRun)
{
    // One trailing newline of the password is dropped, as `echo` adds it.
    const CommandResult encrypted =
        Cli("encrypt --aes256 " + Quote(m_dir / "a.pdf") + " " + Quote(m_dir / "b.pdf"), "heslo s mezerou\n");
    // ASSERT rather than EXPECT: the decryption below needs both copies, and without them it would
    // only add misleading failures.
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.output;
    EXPECT_EQ(encrypted.output, "");
    // Revision 6 of the standard security handler is the AES-256 one, so this shows that --aes256
    // took effect. The password is given here without the newline that was piped in.
    EXPECT_NE(QpdfEncryption(m_dir / "b_enc.pdf", "heslo s mezerou").find("R = 6"), std::string::npos);

    // The suffixes add up, a.pdf to a_enc.pdf to a_enc_dec.pdf, so the originals stay available
    // for the comparison below.
    const CommandResult decrypted =
        Cli("decrypt " + Quote(m_dir / "a_enc.pdf") + " " + Quote(m_dir / "b_enc.pdf"), "heslo s mezerou");
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.output;
    EXPECT_EQ(PdfText(m_dir / "b_enc_dec.pdf"), PdfText(m_dir / "b.pdf"));
    EXPECT_EQ(QpdfPageCount(m_dir / "a_enc_dec.pdf"), 3);
}

// A password file saved by Notepad as "UTF-8 with BOM": the mark is no
// part of the password.
TEST_F(CommandLineToolTest, ByteOrderMarkBeforeAPipedPasswordIsDropped)
{
    // Cli would print these escapes literally through '%s', so printf gets them as its format
    // here. Octal 357 273 277 are the bytes EF BB BF, the UTF-8 mark; the backslashes are doubled
    // to get past the C++ compiler. The line ends in CR LF, and both have to go as well.
    const CommandResult result = RunCommand("printf '\\357\\273\\277Žluťoučký kůň\\r\\n' | " + Quote(HESLOVNA_CLI) +
                                            " encrypt --aes256 " + Quote(m_dir / "a.pdf"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Opens the copy with the bare password: a mark or a carriage return left in the key would
    // make this fail.
    EXPECT_EQ(PdfText(m_dir / "a_enc.pdf", "Žluťoučký kůň"), PdfText(m_dir / "a.pdf"));
}

TEST_F(CommandLineToolTest, ExistingOutputIsKeptUnlessForced)
{
    // The content is no PDF, so even a perfectly good copy written over it would be noticed.
    WriteFile(m_dir / "a_enc.pdf", "keep me");
    const CommandResult kept = Cli("encrypt " + Quote(m_dir / "a.pdf") + " " + Quote(m_dir / "b.pdf"), "heslo");
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(ReadFile(m_dir / "a_enc.pdf"), "keep me");
    EXPECT_TRUE(fs::exists(m_dir / "b_enc.pdf")) << "the other file is still processed";
    // One newline means one message: the refused a.pdf gets a line and the successful b.pdf gets
    // none.
    EXPECT_EQ(std::count(kept.output.begin(), kept.output.end(), '\n'), 1) << kept.output;
    // rfind with position 0 can only match at the start, so this is a "starts with" test; the
    // wording after the path is left open.
    EXPECT_EQ(kept.output.rfind("heslovna-cli: " + (m_dir / "a.pdf").string() + ": ", 0), 0u) << kept.output;

    const CommandResult forced = Cli("encrypt --force " + Quote(m_dir / "a.pdf"), "heslo");
    EXPECT_EQ(forced.exitCode, 0) << forced.output;
    // Three pages can only come from a.pdf, as the text "keep me" has none.
    EXPECT_EQ(QpdfPageCount(m_dir / "a_enc.pdf", "heslo"), 3);
}

// "a.PDF" and "a" would replace the copy of "a.pdf": they are refused,
// with --force too, and say whose copy it is.
TEST_F(CommandLineToolTest, FilesWhoseCopiesWouldShareANameAreRefusedAfterTheFirst)
{
    // Needs a file system that tells upper from lower case, otherwise this would overwrite a.pdf.
    // All three names lead to a_enc.pdf once the extension, if there is one, is dropped.
    WriteSamplePdf(m_dir / "a.PDF", SampleOptions{2, "1.5", false});
    WriteSamplePdf(m_dir / "a", SampleOptions{1, "1.5", false});
    for (const char* force : {"", "--force "}) {
        // Clears the copy of the previous round, so that the text compared at the end was written
        // by this run.
        fs::remove(m_dir / "a_enc.pdf");
        const CommandResult result = Cli(std::string("encrypt ") + force + Quote(m_dir / "a.pdf") + " " +
                                             Quote(m_dir / "a.PDF") + " " + Quote(m_dir / "a"),
                                         "heslo");
        EXPECT_EQ(result.exitCode, 1) << force;
        const std::string copy = (m_dir / "a_enc.pdf").string();
        // The same ending serves both refused files: each names a.pdf as the owner of the copy,
        // and the third file does not point at the second, which was itself refused.
        const std::string line = ": Kopie by se jmenovala \"" + copy + "\" stejně jako kopie dříve uvedeného souboru \"" +
                                 (m_dir / "a.pdf").string() + "\" a přepsala by ji; soubor nebyl zpracován (ani s "
                                 "--force; přejmenujte jej, nebo jej zpracujte zvlášť)\n";
        EXPECT_EQ(result.output, "heslovna-cli: " + (m_dir / "a.PDF").string() + line + "heslovna-cli: " +
                                     (m_dir / "a").string() + line)
            << force;
        // The copy still has the text of the first file, so neither of the later two reached it.
        EXPECT_EQ(PdfText(m_dir / "a_enc.pdf", "heslo"), PdfText(m_dir / "a.pdf")) << force;
    }
}

// Fifteen workers wanted under a limit of a few descriptors: the batch
// takes fewer, and a file that still finds none says that the system ran
// out, never that it is damaged; the others are written whole.
TEST_F(CommandLineToolTest, ShortOfFileDescriptorsNoFileIsCalledDamaged)
{
    // LIMIT PROGRAM ARGUMENTS...: runs the program with descriptors 0 to 2
    // only and at most LIMIT of them.
    const char* const kLimitedRun =
        "import os, resource, sys\n"
        "limit = int(sys.argv[1])\n"
        "os.closerange(3, 1 << 16)\n"
        "resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))\n"
        "os.execv(sys.argv[2], sys.argv[2:])\n";
    // Starts with the colon because the loop below cuts each line right after the path and
    // compares the rest, separator included.
    const std::string kShort =
        ": Soubor se nepodařilo zpracovat, protože počítači došly prostředky (příliš mnoho otevřených souborů)";
    std::vector<fs::path> inputs;
    std::string arguments;
    // Even numbers are copies of b.pdf and odd ones of a.pdf (f0 from b, f1 from a). The text
    // comparison and the qpdf step below repeat the same i % 2 choice and have to change together
    // with it.
    for (int i = 0; i < 20; ++i) {
        inputs.push_back(m_dir / ("f" + std::to_string(i) + ".pdf"));
        fs::copy_file(m_dir / (i % 2 ? "a.pdf" : "b.pdf"), inputs.back());
        arguments += " " + Quote(inputs.back());
    }
    // The password arrives by redirection as descriptor 0, which the Python launcher leaves open
    // when it closes everything from 3 up.
    const TempDir elsewhere;
    WriteFile(elsewhere / "password", "heslo");
    // The order matters: encrypt needs the plain inputs, and the end of its round replaces them
    // with protected ones for decrypt.
    for (const char* command : {"encrypt", "decrypt"}) {
        size_t shortages = 0;
        // The limit bounds the descriptor numbers: 4 allows 0 to 3, a single one beyond the
        // standard three, while 12 allows nine.
        for (const int limit : {4, 6, 8, 12}) {
            const std::string what = std::string(command) + ", limit " + std::to_string(limit);
            // Only the standard descriptors are passed on, whatever the test
            // runner holds open, so that the limit means the same everywhere.
            const CommandResult result = RunCommand(
                "python3 -c " + Quote(kLimitedRun) + " " + std::to_string(limit) + " " + Quote(HESLOVNA_CLI) + " " +
                command + " --force -j 15" + arguments + " < " + Quote(elsewhere / "password"));
            std::set<std::string> refused;
            std::istringstream lines(result.output);
            for (std::string line; std::getline(lines, line);) {
                const std::string program = "heslovna-cli: ";
                EXPECT_EQ(line.rfind(program, 0), 0u) << what << ": " << line;
                line.erase(0, program.size());
                // Splits "path: message" at the first ": ", which works as long as the path
                // contains none. A line without it is compared whole, so an unexpected message
                // fails and is shown in full.
                const size_t colon = line.find(": ");
                EXPECT_EQ(line.substr(colon == std::string::npos ? 0 : colon), kShort) << what;
                refused.insert(line.substr(0, colon));
            }
            shortages += refused.size();
            // Status 1 goes with at least one refused file; a run that merely used fewer workers
            // than the fifteen asked for has to return 0.
            EXPECT_EQ(result.exitCode, refused.empty() ? 0 : 1) << what;
            if (limit == 12) {
                EXPECT_TRUE(refused.empty()) << what << ": fewer workers fit";
            }
            const char* suffix = std::string(command) == "encrypt" ? "_enc.pdf" : "_dec.pdf";
            // replace_extension() without an argument removes ".pdf" and concat appends the
            // suffix, so f0.pdf gives f0_enc.pdf or f0_dec.pdf.
            for (size_t i = 0; i < inputs.size(); ++i) {
                const fs::path copy = fs::path(inputs[i]).replace_extension().concat(suffix);
                // A file that was not reported must have a complete copy; one missing without a
                // message fails here.
                if (!refused.count(inputs[i].string())) {
                    EXPECT_EQ(PdfText(copy, "heslo"), PdfText(m_dir / (i % 2 ? "a.pdf" : "b.pdf"))) << what << copy;
                }
                // Removing a copy that was never written is no error. Without this step a copy
                // from one limit could pass for the result of the next.
                fs::remove(copy);
            }
        }
        // Summed over the four limits: if nothing ever ran short, the message checks above would
        // have passed without testing anything.
        EXPECT_GT(shortages, 0u) << command << ": a limit of four leaves no descriptor for the input";
        if (std::string(command) == "encrypt") // the copies are removed: protect again for the next round
            for (const fs::path& input : inputs)
                fs::remove(input);
        // The command is tested in the loop condition, so after decrypt the body never runs. The
        // inputs get the same names and the password "heslo" back, now with 256-bit encryption.
        for (size_t i = 0; i < inputs.size() && std::string(command) == "encrypt"; ++i)
            ASSERT_EQ(RunCommand("qpdf --encrypt heslo heslo 256 -- " + Quote(m_dir / (i % 2 ? "a.pdf" : "b.pdf")) +
                                 " " + Quote(inputs[i])).exitCode, 0);
    }
    // Looks for leftover working files after all eight runs, including those that ran out of
    // descriptors halfway.
    for (const std::string& name : m_dir.Entries())
        EXPECT_EQ(name.find(".heslovna-"), std::string::npos) << name;
}

TEST_F(CommandLineToolTest, EachFailingFileGetsOneLineWithTheProgramsMessage)
{
    WriteFile(m_dir / "broken.pdf", "not a pdf");
    const CommandResult result =
        Cli("decrypt " + Quote(m_dir / "broken.pdf") + " " + Quote(m_dir / "a.pdf"), "heslo");
    EXPECT_EQ(result.exitCode, 1);
    // Compares the entire output, so a.pdf, which succeeds, must not print anything.
    EXPECT_EQ(result.output, "heslovna-cli: " + (m_dir / "broken.pdf").string() +
                                 ": Soubor se nepodařilo načíst. Soubor je poškozený nebo nejde o PDF dokument.\n");
    // The sample a.pdf is not protected, yet decrypt still makes a copy of it, and the failure
    // before it does not end the batch.
    EXPECT_TRUE(fs::exists(m_dir / "a_dec.pdf"));
    EXPECT_FALSE(fs::exists(m_dir / "broken_dec.pdf"));
}

TEST_F(CommandLineToolTest, PasswordRefusalsStopBeforeAnyFile)
{
    // With its one newline dropped, this password is empty.
    const CommandResult empty = Cli("encrypt " + Quote(m_dir / "a.pdf"), "\n");
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.output, "heslovna-cli: Heslo nesmí být prázdné\n");
    // Without --aes256 the 128-bit encryption is used, and its passwords cannot contain "č".
    const CommandResult czech = Cli("encrypt " + Quote(m_dir / "a.pdf"), "čeština");
    EXPECT_EQ(czech.exitCode, 1);
    EXPECT_EQ(czech.output, "heslovna-cli: Heslo obsahuje znaky, které 128bit šifrování nepodporuje (např. č, š, á, ü). Pro 128bit "
                            "šifrování použijte jen písmena bez diakritiky, číslice a běžné symboly, nebo zvolte silné "
                            "256bit šifrování volbou --aes256.\n")
        << "names the option, not the window's check box";
    // Checked once for both runs, as neither may have got as far as writing.
    EXPECT_FALSE(fs::exists(m_dir / "a_enc.pdf"));
}

// The command line by GNU's conventions: help and the version on standard
// output with status 0 when asked for alone; a usage error is one line
// naming what is wrong, then where help is, on standard error, status 2.
struct ConventionCase
{
    // Pasted into the shell unquoted, so one entry may hold several words, or quotes and $(printf
    // ...) of its own, as the last two do.
    const char* arguments;
    int exitCode;
    const char* standardOutputStart; // nothing when empty
    const char* error;               // the usage error's line after "heslovna-cli: "; none when null
};

// The file x.pdf need not exist: each of these errors is about the command line and comes before
// any file is looked at. In "encrypt -j x.pdf" the option takes the next word as its value, so the
// complaint is about the number and not about missing files. The last two entries expect a newline
// to be shown as \n and octal 033 as \x1B.
const ConventionCase kConventionCases[] = {
    {"--help", 0, "Použití: heslovna-cli encrypt", nullptr},
    {"-h", 0, "Použití: heslovna-cli encrypt", nullptr},
    {"--version", 0, "heslovna-cli (Heslovna) " HESLOVNA_VERSION "\nCopyright © ", nullptr},
    {"", 2, "", "chybí příkaz (encrypt nebo decrypt)"},
    {"encrypt", 2, "", "chybí soubory"},
    {"--force encrypt", 2, "", "chybí soubory"},
    {"shred x.pdf", 2, "", "neznámý příkaz „shred“ (příkazy jsou encrypt a decrypt)"},
    {"/? x.pdf", 2, "", "neznámý příkaz „/?“ (příkazy jsou encrypt a decrypt)"},
    {"-x", 2, "", "neznámá volba „-x“"},
    {"encrypt --bogus x.pdf", 2, "", "neznámá volba „--bogus“"},
    {"encrypt --force=yes x.pdf", 2, "", "neznámá volba „--force=yes“"},
    {"decrypt --aes256 x.pdf", 2, "", "volba --aes256 patří jen k příkazu encrypt"},
    {"encrypt -j 0 x.pdf", 2, "", "neplatný počet souborů najednou „0“ (smí být 1 až 1024)"},
    {"encrypt -j x.pdf", 2, "", "neplatný počet souborů najednou „x.pdf“ (smí být 1 až 1024)"},
    {"encrypt --jobs=-2 x.pdf", 2, "", "neplatný počet souborů najednou „-2“ (smí být 1 až 1024)"},
    {"decrypt x.pdf --jobs", 2, "", "volbě --jobs chybí počet souborů najednou"},
    {"--help extra", 2, "", "--help se zadává samotné, bez „extra“"},
    {"encrypt --help", 2, "", "--help se zadává samotné, bez „encrypt“"},
    {"decrypt --force -h x.pdf", 2, "", "-h se zadává samotné, bez „decrypt“"},
    {"--version --help", 2, "", "--version se zadává samotné, bez „--help“"},
    {"bogus --version", 2, "", "--version se zadává samotné, bez „bogus“"},
    // An argument cannot fake a line of its own.
    {"\"-x$(printf '\\nheslovna-cli: Hotovo')\"", 2, "", "neznámá volba „-x\\nheslovna-cli: Hotovo“"},
    {"\"$(printf 'a\\033[2J')\" x.pdf", 2, "", "neznámý příkaz „a\\x1B[2J“ (příkazy jsou encrypt a decrypt)"},
};

TEST_F(CommandLineToolTest, CommandLineFollowsGnuConventions)
{
    // Each case runs twice, once for each stream, since RunCommand alone would mix the two.
    for (const ConventionCase& c : kConventionCases) {
        // The group keeps the added "2>&1" from undoing the redirection.
        const std::string command = "printf heslo | " + Quote(HESLOVNA_CLI) + " " + c.arguments;
        const CommandResult output = RunCommand("{ " + command + " 2>/dev/null; }");
        // The order of the redirections counts: standard error is first joined to the captured
        // output, then standard output alone is discarded. The other way round both would vanish.
        const CommandResult errors = RunCommand("{ " + command + " 2>&1 >/dev/null; }");
        EXPECT_EQ(output.exitCode, c.exitCode) << c.arguments;
        if (*c.standardOutputStart)
            EXPECT_EQ(output.output.rfind(c.standardOutputStart, 0), 0u) << c.arguments << ": " << output.output;
        else
            EXPECT_EQ(output.output, "") << c.arguments;
        // A null error means that standard error stays empty, so help and version must not print
        // there.
        const std::string expectedErrors =
            c.error ? "heslovna-cli: " + std::string(c.error) + "\nZkuste „heslovna-cli --help“.\n" : "";
        EXPECT_EQ(errors.output, expectedErrors) << c.arguments;
    }
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST_F(CommandLineToolTest, HelpFitsAConsoleAndNamesEveryOption)
{
    const CommandResult help = Cli("--help", "");
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);) {
        // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
        // skipped. "Použití" is nine bytes but seven columns.
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LT(columns, 80) << "fits an 80-column console: " << line;
    }
    // The spaces around "--" and the status digits make the search find their own table entries,
    // not a dash or digit inside other text.
    for (const char* mentioned : {"--aes256", "--force", "--allow-signed", "-j, --jobs N", "  --  ", "-h, --help", "--version",
                                  "JMÉNO_enc.pdf", "JMÉNO_dec.pdf", "  0  ", "  1  ", "  2  "})
        EXPECT_NE(help.output.find(mentioned), std::string::npos) << mentioned;
}

// As GNU prints it: the name and version, the copyright, the licence and
// that there is no warranty.
TEST_F(CommandLineToolTest, VersionNamesTheLicenceAndNoWarranty)
{
    const CommandResult version = Cli("--version", "");
    EXPECT_EQ(version.exitCode, 0);
    std::istringstream lines(version.output);
    std::vector<std::string> shown;
    for (std::string line; std::getline(lines, line);)
        shown.push_back(line);
    // Stops the test here if lines are missing, since shown[0] and shown[1] are read next. Blank
    // lines count towards the six.
    ASSERT_EQ(shown.size(), 6u) << version.output;
    EXPECT_EQ(shown[0], "heslovna-cli (Heslovna) " HESLOVNA_VERSION);
    // Only the century is fixed, so the year may change without breaking the test.
    EXPECT_EQ(shown[1].rfind("Copyright © 20", 0), 0u) << shown[1];
    EXPECT_NE(version.output.find("GPLv2+"), std::string::npos) << "the licence of LICENSE";
    EXPECT_NE(version.output.find("ŽÁDNÁ ZÁRUKA"), std::string::npos);
}

// Options may also come before the command, as getopt allows.
TEST_F(CommandLineToolTest, OptionsMayPrecedeTheCommand)
{
    // The value is attached to the short option here, "-j2", where other tests write it as a
    // separate word.
    const CommandResult result = Cli("--aes256 -j2 encrypt " + Quote(m_dir / "a.pdf"), "heslo");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(QpdfEncryption(m_dir / "a_enc.pdf", "heslo").find("R = 6"), std::string::npos);
}

TEST_F(CommandLineToolTest, DoubleDashEndsTheOptions)
{
    // The name has to begin with a dash on the command line, so the tool is started inside the
    // folder; an absolute path would begin with a slash and prove nothing.
    fs::copy_file(m_dir / "a.pdf", m_dir / "-a.pdf");
    const CommandResult result = RunCommand("cd " + Quote(m_dir.Path()) + " && printf heslo | " + Quote(HESLOVNA_CLI) +
                                            " encrypt --force -- -a.pdf --help");
    EXPECT_EQ(result.exitCode, 1);
    // After "--" even --help is a file name, so it is reported as a missing file and no help is
    // printed; -a.pdf before it is still processed.
    EXPECT_EQ(result.output, "heslovna-cli: --help: Soubor neexistuje.\n") << "a file named --help";
    EXPECT_EQ(QpdfPageCount(m_dir / "-a_enc.pdf", "heslo"), 3);
}

// What cannot be read at all is named precisely, not called damaged.
TEST_F(CommandLineToolTest, UnreadableFileIsNamedAsSuch)
{
    // Others may pass through the folder but not list it, so the unprivileged user below can reach
    // a.pdf and fails at the file itself.
    fs::permissions(m_dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Write permission only: the file is there, but opening it for reading fails for its owner
    // too.
    fs::permissions(m_dir / "a.pdf", fs::perms::owner_write);
    // As root every file is readable: the tool then runs as nobody.
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const CommandResult result =
        RunCommand("printf heslo | " + asUser + Quote(HESLOVNA_CLI) + " decrypt " + Quote(m_dir / "a.pdf"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output,
              "heslovna-cli: " + (m_dir / "a.pdf").string() + ": Soubor nelze číst: chybí oprávnění, nebo ho má otevřený jiný program.\n");
}

TEST_F(CommandLineToolTest, SignedDocumentIsRefusedUnlessAllowed)
{
    WriteSignedPdf(m_dir / "signed.pdf");
    // Both commands refuse the signed file, as either one writes a new copy in which the signature
    // would no longer hold.
    for (const char* command : {"encrypt", "decrypt"}) {
        const CommandResult refused =
            Cli(std::string(command) + " " + Quote(m_dir / "signed.pdf") + " " + Quote(m_dir / "a.pdf"), "heslo");
        EXPECT_EQ(refused.exitCode, 1) << command;
        EXPECT_EQ(refused.output, "heslovna-cli: " + (m_dir / "signed.pdf").string() +
                                      ": Dokument je digitálně podepsán a v kopii by podpis nebyl platný; soubor "
                                      "nebyl zpracován (--allow-signed jej přesto zpracuje)\n");
    }
    // The list is exact: a.pdf got its copy from both runs, and there is no signed_enc.pdf or
    // signed_dec.pdf.
    EXPECT_EQ(m_dir.Entries(), (std::vector<std::string>{"a.pdf", "a_dec.pdf", "a_enc.pdf", "b.pdf", "signed.pdf"}))
        << "the other file is still processed";

    const CommandResult allowed = Cli("encrypt --allow-signed " + Quote(m_dir / "signed.pdf"), "heslo");
    EXPECT_EQ(allowed.exitCode, 0) << allowed.output;
    // qpdf --check returns 0 only without errors and warnings, so this covers the structure of the
    // copy as well as its password.
    EXPECT_EQ(RunCommand("qpdf --check --password=heslo " + Quote(m_dir / "signed_enc.pdf")).exitCode, 0);
}

} // namespace
