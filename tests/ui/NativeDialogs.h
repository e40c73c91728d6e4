// Lets a test see native GTK dialogs (message boxes, the file chooser) as
// the user does: each is really shown, and while it is on the screen its
// buttons, text and place are read and it is answered as a user would.
#pragma once

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/modalhook.h>

#include <functional>
#include <string>
#include <vector>

namespace ui_testing {

// Texts GTK draws on the buttons inside `widget` (a GtkWidget), mnemonics
// removed, in the order GTK packs them.
std::vector<std::string> ButtonLabelsOf(void* widget);

// Where a toplevel window is on the screen, its window manager's frame
// included.
wxRect FrameOf(wxWindow& window);

struct ShownBox
{
    std::string text;                      // of a message box
    std::vector<std::string> buttonLabels; // mnemonics removed, in the order GTK packs them
    wxRect frame;                          // on the screen, as placed once mapped
};

class NativeDialogReader : public wxModalDialogHook
{
public:
    // `response` is the GTK response id every box is answered with;
    // `whileShown`, if given, runs while each box is on the screen.
    explicit NativeDialogReader(int response, std::function<void(const ShownBox&)> whileShown = {});
    ~NativeDialogReader() override;

    std::vector<ShownBox> shown;
    // When not 0, message boxes are answered with it instead (a test that
    // answers the file chooser with Accept).
    int messageResponse = 0;
    // Of the last box shown.
    std::vector<std::string> buttonLabels;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    static int OnTimer(void* self);

    int m_response;
    std::function<void(const ShownBox&)> m_whileShown;
    wxDialog* m_dialog = nullptr;
    unsigned m_timer = 0;
    int m_ticksMapped = 0;
};

} // namespace ui_testing
