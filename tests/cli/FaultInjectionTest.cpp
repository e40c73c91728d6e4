// Faults around one file of a batch: the file gets its message, nothing is
// left behind for it, and the files before and after it are still written.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace testing_support;

namespace {

// Puts one faulty file between two good ones and checks that a batch fails for that file alone.
// Each Fault describes a case as data: how to prepare middle.pdf, which command to run, the
// message expected and what stays in the folder. The single test body runs them all, so a new
// fault needs only another entry in the list at the end.
struct Fault
{
    // Becomes part of the test's name through the last lambda, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    const char* command;
    // Prepares the faulty middle file ("middle.pdf" in the folder).
    std::function<void(const fs::path& folder)> arrange;
    const char* message;
    // What must be in the folder afterwards besides the good files and their outputs.
    std::vector<std::string> leftOver;
};

const char* const kUnreadable = "Soubor se nepodařilo načíst. Soubor je poškozený nebo nejde o PDF dokument.";
const char* const kFolderInTheWay = "Soubor se nepodařilo uložit (pod jménem výstupu je složka)";
const char* const kNameTaken = "Soubor se nepodařilo uložit (pod jménem výstupu už je jiný soubor nebo odkaz)";

class FaultInjectionTest : public ::testing::TestWithParam<Fault>
{
};

TEST_P(FaultInjectionTest, FailsThatFileOnlyAndLeavesNothingBehind)
{
    TempDir dir;
    WriteSamplePdf(dir / "first.pdf");
    WriteSamplePdf(dir / "last.pdf");
    // Has to run before the command; "input_vanished" does nothing here, which leaves middle.pdf
    // missing.
    GetParam().arrange(dir.Path());
    const std::string suffix = std::string(GetParam().command) == "encrypt" ? "_enc.pdf" : "_dec.pdf";

    // With --force an existing output is no reason to refuse, so the cases with a folder or a link
    // in the way show what even force does not replace.
    const CommandResult result =
        RunCommand("printf heslo | " + Quote(HESLOVNA_CLI) + " " + GetParam().command + " --force " +
                   Quote(dir / "first.pdf") + " " + Quote(dir / "middle.pdf") + " " + Quote(dir / "last.pdf"));
    EXPECT_EQ(result.exitCode, 1);
    // The comparison is exact, so the good files have to stay silent.
    EXPECT_EQ(result.output, "heslovna-cli: " + (dir / "middle.pdf").string() + ": " + GetParam().message + "\n");

    std::vector<std::string> expected = {"first" + suffix, "first.pdf", "last" + suffix, "last.pdf"};
    expected.insert(expected.end(), GetParam().leftOver.begin(), GetParam().leftOver.end());
    // The list is compared whole and in order, so any extra file, such as a partly written copy,
    // fails the test.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultInjectionTest,
    ::testing::Values(
        Fault{"directory_at_output", "encrypt",
              [](const fs::path& d) {
                  WriteSamplePdf(d / "middle.pdf");
                  fs::create_directory(d / "middle_enc.pdf");
              },
              kFolderInTheWay, {"middle.pdf", "middle_enc.pdf"}},
        Fault{"dangling_link_at_output", "encrypt",
              [](const fs::path& d) {
                  // The folder "nowhere" does not exist, so the link leads nowhere. A check that
                  // follows links would take the name for free, yet the link must survive.
                  WriteSamplePdf(d / "middle.pdf");
                  fs::create_symlink(d / "nowhere" / "x.pdf", d / "middle_enc.pdf");
              },
              kNameTaken, {"middle.pdf", "middle_enc.pdf"}},
        Fault{"input_vanished", "encrypt", [](const fs::path&) {}, "Soubor neexistuje.", {}},
        Fault{"input_is_a_directory", "decrypt", [](const fs::path& d) { fs::create_directory(d / "middle.pdf"); },
              "Jde o složku, ne o soubor.", {"middle.pdf"}},
        Fault{"input_is_a_fifo", "encrypt", [](const fs::path& d) { mkfifo((d / "middle.pdf").c_str(), 0600); },
              "Nejde o běžný soubor.", {"middle.pdf"}},
        Fault{"zero_bytes", "decrypt", [](const fs::path& d) { WriteFile(d / "middle.pdf", ""); }, kUnreadable,
              {"middle.pdf"}},
        Fault{"huge_non_pdf", "encrypt",
              [](const fs::path& d) {
                  // The text stands where a PDF header would be, and the zeros added next hold no
                  // PDF structure either, however far a reader searches.
                  WriteFile(d / "middle.pdf", "Tohle neni PDF.\n");
                  fs::resize_file(d / "middle.pdf", 200u << 20); // sparse: 200 MB of zeros after the text
              },
              kUnreadable, {"middle.pdf"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
