// Files dropped on "Zašifrovat" or "Dešifrovat" run that button's command
// on them.
#pragma once

#include "BatchCommand.h"

#include <wx/dnd.h>

class BatchDropTarget : public wxFileDropTarget
{
public:
    BatchDropTarget(testDialog& dialog, BatchKind kind)
        : m_dialog(dialog), m_kind(kind)
    {
    }

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

private:
    testDialog& m_dialog;
    BatchKind m_kind;
};
