/*
 * Drives a dialog from inside its modal loop with a list of steps that wait for a condition and
 * then act. A timer polls the current step, and the last step or a timeout ends the run. The
 * helpers send simulated input, whose effect arrives later as events, so a script checks for it in
 * the condition of a following step.
 */
#include "ModalScript.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <memory>

namespace ui_testing {

void RunModalScript(wxDialog& dialog, std::vector<ScriptStep> steps, int timeoutMs)
{
    // The handlers capture these locals by reference, which holds because ShowModal() below
    // returns only after the run has ended. At least one step is needed, as finishing a step is
    // what ends the run.
    size_t next = 0;
    bool acting = false;
    wxStopWatch waiting;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // A step's action may run a batch whose own event handling lets
        // this timer fire again: the next step waits until it returns.
        if (acting || next >= steps.size())
            return;
        ScriptStep& step = steps[next];
        if (!step.ready()) {
            if (waiting.Time() > timeoutMs) {
                wxWindow* focus = wxWindow::FindFocus();
                ADD_FAILURE() << "waited in vain for: " << step.waitsFor << " (the focus is on "
                              << (focus ? focus->GetName().utf8_string() : "nothing") << ")";
                next = steps.size();
                poll.Stop();
                dialog.EndModal(wxID_ABORT);
            }
            return;
        }
        acting = true;
        if (step.act)
            step.act();
        acting = false;
        // Restarted after each action, so the timeout applies to each step: three steps at 20000
        // ms may wait up to a minute together.
        waiting.Start();
        if (++next == steps.size()) {
            poll.Stop();
            dialog.EndModal(wxID_OK);
        }
    });
    dialog.CallAfter([&] {
        waiting.Start();
        poll.Start(20);
    });
    dialog.ShowModal();
}

void PointAt(wxWindow& window)
{
    wxUIActionSimulator mouse;
    mouse.MouseMove(window.ClientToScreen(wxPoint(4, 4)));
}

void ClickInto(wxWindow& window)
{
    PointAt(window);
    wxUIActionSimulator mouse;
    mouse.MouseClick();
}

ScriptStep Activate(wxTopLevelWindow& window)
{
    // Shared, because the returned step outlives this function and copies of its condition must
    // see the same click state. The window is held by reference and must outlive the step.
    auto sinceClick = std::make_shared<wxStopWatch>();
    auto clicked = std::make_shared<bool>(false);
    return {"the window to be active", [&window, sinceClick, clicked] {
                if (window.IsActive())
                    return true;
                // Where the window is may be known only once it is placed:
                // click again now and then.
                if (window.IsShownOnScreen() && (!*clicked || sinceClick->Time() > 300)) {
                    ClickInto(window);
                    *clicked = true;
                    sinceClick->Start();
                }
                return false;
            },
            {}};
}

void PressKey(int keyCode)
{
    wxUIActionSimulator keyboard;
    keyboard.Char(keyCode);
}

} // namespace ui_testing
