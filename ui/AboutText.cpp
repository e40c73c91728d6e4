/*
 * Builds the About box text from one UTF-8 literal; HESLOVNA_VERSION is joined to it at compile
 * time, so the macro has to expand to a narrow string literal.
 */
#include "AboutText.h"

namespace ui {

wxString AboutText()
{
    return wxString::FromUTF8(
        "Heslovna zašifruje vybrané PDF soubory heslem (AES 128 nebo 256 bitů) a heslo z nich zase "
        "odstraní. Originální soubory zůstávají beze změny, výsledek se uloží vedle nich.\n\n"
        "Heslovna verze " HESLOVNA_VERSION ". Postaveno na knihovnách wxWidgets, PoDoFo a OpenSSL. Program je "
        "šířen pod licencí GNU GPL verze 2 nebo novější.\n\n"
        "Více o knihovně PoDoFo, která se stará o práci s PDF, najdete na adrese:\n"
        "https://podofo.sourceforge.net");
}

} // namespace ui
