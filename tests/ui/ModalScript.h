// Plays a test inside the modal run of a dialog, as the program runs it:
// every event (keys sent through the X server included) is dispatched by
// the dialog's own event loop, not by a yield nested in the test.
#pragma once

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <functional>
#include <string>
#include <vector>

namespace ui_testing {

struct ScriptStep
{
    std::string waitsFor;       // named in the failure when it never comes
    std::function<bool()> ready;
    std::function<void()> act;  // may be empty
};

// Runs `dialog` modally; each step waits until its condition holds, then
// acts. The run ends after the last step, or with a failure when a step
// waits longer than `timeoutMs`.
void RunModalScript(wxDialog& dialog, std::vector<ScriptStep> steps, int timeoutMs = 20000);

// Moves the mouse pointer into `window`, near its top left corner. Without
// a window manager the keyboard goes to the window under the pointer.
void PointAt(wxWindow& window);

// Clicks there, on the window's margin rather than on a control, as a user
// brings a window to the front.
void ClickInto(wxWindow& window);

// A step that clicks into `window` until it is the active window, as a user
// brings a window to the front: a window manager need not activate a
// window that appears on its own, and without one the window under the
// mouse pointer takes the keyboard.
ScriptStep Activate(wxTopLevelWindow& window);

// Keys as the keyboard sends them, through the X server to whichever
// window has the input focus.
void PressKey(int keyCode);

} // namespace ui_testing
