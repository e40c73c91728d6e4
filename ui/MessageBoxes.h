// The program's message boxes (one OK button, or go on / stop within a
// batch) and its Yes/No/Cancel
// questions (an existing output, a signed document: No is the default,
// Escape and the close box answer Cancel). Both carry the buttons of the
// program's language and have no parent: the toolkit makes the active
// window their owner, except while a batch shows its progress window.
#pragma once

#include "batch/Answer.h"

#include <wx/string.h>

#include <functional>

class wxWindow;

void ShowMessageBox(const wxString& text, const wxString& caption);

using heslovna::batch::Answer;

Answer AskYesNoCancel(const wxString& text, const wxString& caption);

// The same question with the check box "for every further file of this
// batch": `forAll` gives its state when shown and takes it when answered.
Answer AskYesNoCancelForAll(const wxString& text, const wxString& caption, bool& forAll);

// A message about one file of a batch while more remain: true to go on,
// false to stop the batch (also Escape and the close box).
bool AskGoOnWithBatch(const wxString& text, const wxString& caption);

// While it lives, boxes and questions are owned by `owner`, and so centred
// on it, and `afterEach` runs when each one is closed. A batch uses it to
// keep its progress window beside the boxes, in sight, and to give it the
// keyboard back.
class ScopedMessageOwner
{
public:
    ScopedMessageOwner(wxWindow& owner, std::function<void()> afterEach);
    ~ScopedMessageOwner();
    ScopedMessageOwner(const ScopedMessageOwner&) = delete;
    ScopedMessageOwner& operator=(const ScopedMessageOwner&) = delete;

private:
    wxWindow* m_previousOwner;
    std::function<void()> m_previousAfterEach;
};
