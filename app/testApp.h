// The application object: prepares the process and runs the main dialog once.
#pragma once

#include <wx/app.h>

// The name testApp is fixed by the program's contract and kept on purpose;
// it is not a leftover of a test.
class testApp : public wxApp
{
public:
    bool OnInit() override;
};

wxDECLARE_APP(testApp);
