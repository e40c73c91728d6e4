// The application object: prepares the process and runs the main dialog once.
#pragma once

#include <wx/app.h>

class testApp : public wxApp
{
public:
    bool OnInit() override;
};

wxDECLARE_APP(testApp);
