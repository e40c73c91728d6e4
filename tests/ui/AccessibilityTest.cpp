// What a screen reader says about the main window and the progress window,
// asked over AT-SPI by another process (tests/tools/atspi_names.py) while
// the windows are on the screen. Runs where the suite is started on a
// session bus with HESLOVNA_ATSPI set (the ui_accessibility test).
#include "ModalScript.h"
#include "testDialog.h"
#include "TestSupport.h"

#include "BatchProgress.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <cstdlib>
#include <sstream>
#include <thread>

using namespace ui_testing;
using namespace testing_support;

namespace {

// The accessible objects of this process as role and name, one per line,
// asked while `dialog` runs modally (GTK answers the bus from its loop).
std::vector<std::string> AccessibleObjectsDuring(wxDialog& dialog, const std::function<void()>& before)
{
    std::atomic<bool> done{false};
    CommandResult result;
    std::thread ask;
    RunModalScript(dialog, {{"the windows to be shown", [] { return true; },
                             [&] {
                                 before();
                                 ask = std::thread([&] {
                                     result = RunCommand("/usr/bin/python3 " + std::string(HESLOVNA_TEST_TOOLS_DIR) +
                                                         "/atspi_names.py " + std::to_string(getpid()));
                                     done = true;
                                 });
                             }},
                            {"the answer over AT-SPI", [&] { return done.load(); }, {}}});
    if (ask.joinable())
        ask.join();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> objects;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        objects.push_back(line.substr(line.find_first_not_of(' ')));
    return objects;
}

bool Has(const std::vector<std::string>& objects, const std::string& roleAndName)
{
    return std::find(objects.begin(), objects.end(), roleAndName) != objects.end();
}

class AccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("HESLOVNA_ATSPI"))
            GTEST_SKIP() << "needs the accessibility bus (the ui_accessibility test)";
    }
};

// The main window, and the progress window of a batch at its second file.
TEST_F(AccessibilityTest, EveryControlHasTheNameAScreenReaderSays)
{
    testDialog dialog(nullptr, -1);
    std::unique_ptr<BatchProgress> progress;
    const std::vector<std::string> objects = AccessibleObjectsDuring(dialog, [&] {
        progress = std::make_unique<BatchProgress>(&dialog, 3);
        progress->ShowFile(1, "/tmp/bad.pdf");
    });
    progress.reset();
    for (const char* expected :
         {"password text\tHeslo", "password text\theslo znovu",
          "check box\tPoužít silné 256bit šifrování (starší PDF prohlížeče nemusí podporovat)",
          "push button\tZašifrovat", "push button\tDešifrovat", "push button\tO programu", "push button\tKonec",
          "frame\tZpracování souborů", "progress bar\tPrůběh zpracování", "push button\tStorno",
          "label\tbad.pdf", "label\tsoubor 2 z 3"})
        EXPECT_TRUE(Has(objects, expected)) << expected << "\n" << ::testing::PrintToString(objects);
    EXPECT_FALSE(Has(objects, "progress bar\t")) << "a gauge without a name";
    EXPECT_FALSE(Has(objects, "password text\t")) << "a password field without a name";
}

} // namespace
