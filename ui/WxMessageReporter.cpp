/*
 * Converts UTF-8 text and caption to wxString for ShowMessageBox.
 */
#include "WxMessageReporter.h"

#include "MessageBoxes.h"

void WxMessageReporter::ShowMessage(const std::string& text, const std::string& caption)
{
    ShowMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption));
}
