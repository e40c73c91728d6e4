#include "DialogButtons.h"

#include <wx/msgdlg.h>
#include <wx/stockitem.h>
#include <wx/translation.h>

// GTK labels its stock buttons in the language of the process: English on
// a system set up in English, and "Budiž" for OK on a Czech one. The
// toolkit's own catalogue gives Ano, Ne, Storno and OK, as the rest of the
// program speaks; without it GTK's stock buttons stay.
void UseProgramLanguageButtons(wxMessageDialogBase& dialog)
{
    const wxTranslations* translations = wxTranslations::Get();
    if (!translations || !translations->GetTranslatedString("&Yes"))
        return;
    dialog.SetOKLabel(wxGetStockLabel(wxID_OK));
    dialog.SetYesNoCancelLabels(wxGetStockLabel(wxID_YES), wxGetStockLabel(wxID_NO), wxGetStockLabel(wxID_CANCEL));
}
