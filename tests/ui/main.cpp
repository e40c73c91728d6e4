#include "MessageReporter.h"
#include "ToolkitLanguage.h"
#include "WxMessageReporter.h"
#include "security/CryptoProviders.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

void ReportAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                     const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << function.utf8_string() << ": " << condition.utf8_string() << " " << message.utf8_string();
}

} // namespace

// A real wx application on the (virtual) display, with messages shown as
// message boxes just as the program does.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxSetAssertHandler(ReportAssertion);
    // Logged errors go to the test output instead of a dialog nobody closes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    SetUpToolkitLanguage();   // as the program does at start-up
    wxInitAllImageHandlers();
    int result = 1;
    {
        const heslovna::CryptoProviders crypto;
        WxMessageReporter reporter;
        const heslovna::ScopedMessageReporter reporting(reporter);
        result = crypto.Loaded() ? RUN_ALL_TESTS() : 1;
    }
    wxEntryCleanup();
    return result;
}
