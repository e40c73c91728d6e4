#pragma once

#include <wx/string.h>

namespace ui {

// The About box text: three paragraphs separated by blank lines.
wxString AboutText();

} // namespace ui
