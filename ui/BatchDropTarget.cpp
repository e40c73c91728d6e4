#include "BatchDropTarget.h"

#include "testDialog.h"

bool BatchDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    // The batch runs once the drop is over: its questions and messages must
    // not keep the application the files came from waiting.
    testDialog& dialog = m_dialog;
    const BatchKind kind = m_kind;
    dialog.CallAfter([&dialog, kind, names] { RunDroppedBatch(dialog, kind, names); });
    return true;
}
