// Lets a test see a native GTK dialog as the user does: the dialog is
// really shown, and while it runs the labels GTK draws on its buttons are
// read and the dialog is answered as a user would.
#pragma once

#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <string>
#include <vector>

namespace ui_testing {

// Texts GTK draws on the buttons inside `widget` (a GtkWidget), mnemonics
// removed, in the order GTK packs them.
std::vector<std::string> ButtonLabelsOf(void* widget);

class NativeDialogReader : public wxModalDialogHook
{
public:
    // `response` is the GTK response id the dialog is answered with.
    explicit NativeDialogReader(int response);
    ~NativeDialogReader() override;

    // Texts of the dialog's buttons, mnemonics removed, in the order GTK
    // packs them.
    std::vector<std::string> buttonLabels;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    static int OnTimer(void* self);

    int m_response;
    wxDialog* m_dialog = nullptr;
    unsigned m_timer = 0;
};

} // namespace ui_testing
