#include "ToolkitLanguage.h"

#include <wx/translation.h>
#include <wx/uilocale.h>

#include <clocale>

bool SetUpToolkitLanguage()
{
    // Fails quietly when the system names a locale it does not have; the C
    // locale then stays.
    wxUILocale::UseDefault();
    std::setlocale(LC_NUMERIC, "C");

    auto* translations = new wxTranslations;
    wxTranslations::Set(translations); // takes ownership
    translations->SetLanguage(wxLANGUAGE_CZECH);
    return translations->AddStdCatalog();
}
