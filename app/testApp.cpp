#include "testApp.h"

#include "AppIcon.h"
#include "DpiAwareness.h"
#include "LaunchGathering.h"
#include "LaunchRequest.h"
#include "MessageBoxes.h"
#include "testDialog.h"
#include "ToolkitLanguage.h"
#include "WxMessageReporter.h"

#include "MessageReporter.h"
#include "batch/ProcessMemory.h"
#include "security/CryptoProviders.h"

#include <wx/image.h>

wxIMPLEMENT_APP(testApp);

bool testApp::OnInit()
{
    // The base class is not called on purpose: its command-line parser
    // would refuse what it does not know. Only a launch request is read.
    heslovna::batch::ReturnLargeBuffersToTheSystem();
    SetUpToolkitLanguage();
    wxInitAllImageHandlers();
    const DpiAwareness dpi;

    WxMessageReporter reporter;
    const heslovna::ScopedMessageReporter reporting(reporter);
    const heslovna::CryptoProviders crypto;
    if (!crypto.Loaded()) {
        ShowMessageBox(wxString::FromUTF8(crypto.ErrorText()), wxString::FromUTF8("Chyba"));
        return false;
    }

    wxArrayString arguments = argv.GetArguments();
    arguments.RemoveAt(0); // the program's name
    std::optional<LaunchRequest> request = ParseLaunchRequest(arguments);
    if (request) {
        request = GatherLaunch(*request);
        if (!request)
            return false; // the files went to the window of another start
    }

    testDialog dialog(nullptr, -1);
    dialog.SetIcons(ApplicationIcons());
    SetTopWindow(&dialog);
    if (request)
        dialog.PresetBatch(request->kind, request->files);
    dialog.ShowModal();
    // Returning false ends the process without entering a main loop.
    return false;
}
