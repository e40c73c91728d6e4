#include "testApp.h"

#include "AppIcon.h"
#include "DpiAwareness.h"
#include "MessageBoxes.h"
#include "testDialog.h"
#include "ToolkitLanguage.h"
#include "WxMessageReporter.h"

#include "MessageReporter.h"
#include "security/CryptoProviders.h"

#include <wx/image.h>

wxIMPLEMENT_APP(testApp);

bool testApp::OnInit()
{
    // The base class is not called on purpose: the command line is ignored.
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

    testDialog dialog(nullptr, -1);
    dialog.SetIcons(ApplicationIcons());
    SetTopWindow(&dialog);
    dialog.ShowModal();
    // Returning false ends the process without entering a main loop.
    return false;
}
