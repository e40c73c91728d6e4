/*
 * Asks about one document by placing its path between two fixed texts.
 */
#include "SignedDocumentQuestion.h"

#include "UiText.h"

Answer AskAboutSignedDocument(const wxString& input)
{
    return AskYesNoCancel(wxString::FromUTF8(ui::text::kSignedBefore) + input + wxString::FromUTF8(ui::text::kSignedAfter),
                          wxString::FromUTF8(ui::text::kSignedCaption));
}
