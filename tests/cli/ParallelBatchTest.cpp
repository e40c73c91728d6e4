// heslovna-cli with one worker and with several: the same lines on
// standard error in the same order, the same exit status, the same files,
// and copies that differ only in their random salts, keys and IVs.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace testing_support;

namespace {

// Runs heslovna-cli as a separate process over one folder that mixes good, damaged, missing,
// signed and locked PDFs. The folder is filled once for the suite, and RunWith copies it into a
// fresh directory for each run, so no run meets another's output. Each run yields the program's
// messages, exit status, directory listing and normalised copies. The test first checks the
// one-worker run against the table's messages and the inputs' text, then takes that run as the
// reference for the runs with other job options.
struct BatchCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* command; // and options
    // Lines on standard error, in order, for the files named relative to
    // the folder.
    std::vector<std::string> problems;
};

// The order decides the expected messages: problems are listed in this order, and c.txt has to
// follow c.pdf to be the one refused. The names reach the shell unquoted, so none may hold a
// blank. missing.pdf is deliberately absent from the folder.
const char* const kInputs = "long.pdf a.pdf b.pdf bad.pdf missing.pdf signed.pdf c.pdf c.txt d.pdf locked.pdf wrong.pdf "
                            "e.pdf f.pdf";

class ParallelBatchTest : public ::testing::TestWithParam<BatchCase>
{
protected:
    static void SetUpTestSuite()
    {
        s_inputs = std::make_unique<TempDir>();
        const TempDir& dir = *s_inputs;
        WriteSamplePdf(dir / "long.pdf", SampleOptions{1500}); // the others finish first
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"})
            WriteSamplePdf(dir / name);
        fs::copy_file(dir / "c.pdf", dir / "c.txt"); // the same output as c.pdf
        WriteFile(dir / "b_enc.pdf", "older output");
        WriteFile(dir / "b_dec.pdf", "older output");
        WriteFile(dir / "bad.pdf", "garbage");
        WriteSignedPdf(dir / "signed.pdf");
        // Both files are refused by encrypt, but for decrypt they part ways: the password piped in
        // by RunWith is "heslo", which opens locked.pdf and not wrong.pdf.
        for (const auto& [name, password] : {std::pair{"locked.pdf", "heslo"}, {"wrong.pdf", "jine"}})
            EXPECT_EQ(RunCommand("qpdf --encrypt " + std::string(password) + " " + password + " 256 -- " +
                                 Quote(dir / "a.pdf") + " " + Quote(dir / name))
                          .exitCode,
                      0);
    }
    static void TearDownTestSuite() { s_inputs.reset(); }

    struct Run
    {
        CommandResult result;
        std::vector<std::string> entries;
        std::map<std::string, std::string> copies; // name: content as qpdf normalises it
    };

    // Expects `dir` to be empty. Changing into it first keeps the file names in the messages
    // relative, so runs in different folders can be compared literally. An empty `jobs` leaves the
    // number of workers to the program.
    Run RunWith(const std::string& jobs, const TempDir& dir)
    {
        fs::copy(s_inputs->Path(), dir.Path(), fs::copy_options::recursive);
        Run run;
        run.result = RunCommand("cd " + Quote(dir.Path()) + " && printf heslo | " + Quote(HESLOVNA_CLI) + " " +
                                GetParam().command + " " + jobs + " " + kInputs);
        run.entries = dir.Entries();
        for (const std::string& name : run.entries)
            if (name.find("_enc.pdf") != std::string::npos || name.find("_dec.pdf") != std::string::npos)
                run.copies[name] = Normalised(dir, name);
        return run;
    }

    // The document with its encryption removed, without its file
    // identifier (new and random where the input had none).
    static std::string Normalised(const TempDir& dir, const std::string& name)
    {
        // Encrypted copies differ in their bytes from run to run, so they are compared decrypted
        // and in qpdf's uncompressed QDF form. grep needs -a because the result can hold binary
        // data, and -v drops the /ID line.
        return RunCommand("cd " + Quote(dir.Path()) +
                          " && qpdf --qdf --object-streams=disable --decrypt --password=heslo " + Quote(name) +
                          " - | grep -av '^ */ID \\['")
            .output;
    }

    static std::unique_ptr<TempDir> s_inputs;
};

std::unique_ptr<TempDir> ParallelBatchTest::s_inputs;

TEST_P(ParallelBatchTest, SameMessagesAndFilesAsOneAtATime)
{
    const TempDir serialDir;
    const Run serial = RunWith("-j 1", serialDir);
    std::string expected;
    for (const std::string& line : GetParam().problems)
        expected += "heslovna-cli: " + line + "\n";
    EXPECT_EQ(serial.result.output, expected);
    EXPECT_EQ(serial.result.exitCode, 1);
    for (const auto& [name, copy] : serial.copies) {
        // Without --force the file still holds "older output", which is no PDF, so the checks
        // below would fail on it.
        if (name == "b_enc.pdf" || name == "b_dec.pdf")
            continue; // the older output, unless replaced
        // "_enc.pdf" and "_dec.pdf" are both 8 characters long: "long_enc.pdf" loses 8 and becomes
        // "long", then "long.pdf".
        const std::string input = name.substr(0, name.size() - 8) + ".pdf";
        // The QDF marker proves that qpdf could open the copy. Without this check, two runs that
        // both gave unreadable copies could still compare as equal.
        EXPECT_NE(copy.find("%QDF-1.0"), std::string::npos) << name;
        EXPECT_EQ(PdfText(serialDir / name, "heslo"), PdfText(serialDir / input, "heslo")) << name;
    }

    for (const char* jobs : {"-j 4", "--jobs=3", ""}) {
        const TempDir dir;
        const Run parallel = RunWith(jobs, dir);
        EXPECT_EQ(parallel.result.output, serial.result.output) << jobs;
        EXPECT_EQ(parallel.result.exitCode, serial.result.exitCode) << jobs;
        EXPECT_EQ(parallel.entries, serial.entries) << jobs;
        // count() comes before at(), so a copy that is absent fails the expectation instead of
        // throwing.
        for (const auto& [name, copy] : serial.copies)
            EXPECT_TRUE(parallel.copies.count(name) && parallel.copies.at(name) == copy) << jobs << ": " << name << " differs";
    }
}

// Begins with the quotation mark that closes the file name opened in the table's entry.
const std::string kKept = "\" existuje, ponechán beze změny (--force jej přepíše)";
const std::string kUnreadable = "bad.pdf: Soubor se nepodařilo načíst. Soubor je poškozený nebo nejde o PDF dokument.";
const std::string kMissing = "missing.pdf: Soubor neexistuje.";
const std::string kSigned = "signed.pdf: Dokument je digitálně podepsán a v kopii by podpis nebyl platný; soubor nebyl "
                            "zpracován (--allow-signed jej přesto zpracuje)";
const std::string kAlreadyProtected = ": Soubor je již heslem chráněn";
const std::string kWrongPassword = "wrong.pdf: Nebylo zadáno správné heslo";
// c.txt would replace the copy of c.pdf.
std::string SameOutput(const char* copy)
{
    return std::string("c.txt: Kopie by se jmenovala \"") + copy +
           "\" stejně jako kopie dříve uvedeného souboru \"c.pdf\" a přepsala by ji; soubor nebyl zpracován (ani s "
           "--force; přejmenujte jej, nebo jej zpracujte zvlášť)";
}

// The lists differ by what the options permit: --force drops the line for b.pdf, --allow-signed
// the one for signed.pdf. The clash of c.txt with c.pdf stays in all four, since --force does not
// lift it.
INSTANTIATE_TEST_SUITE_P(
    Table, ParallelBatchTest,
    ::testing::Values(
        BatchCase{"encrypt", "encrypt",
                  {"b.pdf: Cílový soubor \"b_enc.pdf" + kKept, kUnreadable, kMissing, kSigned,
                   SameOutput("c_enc.pdf"), "locked.pdf" + kAlreadyProtected,
                   "wrong.pdf" + kAlreadyProtected}},
        BatchCase{"encrypt_force_allow_signed", "encrypt --force --allow-signed",
                  {kUnreadable, kMissing, SameOutput("c_enc.pdf"), "locked.pdf" + kAlreadyProtected,
                   "wrong.pdf" + kAlreadyProtected}},
        BatchCase{"decrypt", "decrypt",
                  {"b.pdf: Cílový soubor \"b_dec.pdf" + kKept, kUnreadable, kMissing, kSigned,
                   SameOutput("c_dec.pdf"), kWrongPassword}},
        BatchCase{"decrypt_force", "decrypt --force",
                  {kUnreadable, kMissing, kSigned, SameOutput("c_dec.pdf"), kWrongPassword}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
