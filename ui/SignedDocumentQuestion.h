// Asks before a batch writes a copy of a digitally signed document: Yes
// writes the copy, No skips the file, Cancel skips it and ends the batch.
#pragma once

#include "MessageBoxes.h"

#include <wx/string.h>

Answer AskAboutSignedDocument(const wxString& input);
