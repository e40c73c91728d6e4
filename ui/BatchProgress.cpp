#include "BatchProgress.h"

#include "AppIcon.h"
#include "MessageBoxes.h"
#include "NativeWindow.h"
#include "UiText.h"
#include "WindowPlacement.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

constexpr int kBorder = 8;
constexpr int kTextWidth = 360;

void HandlePendingEvents()
{
    // Only if not yielding already: a yield inside a yield would be refused.
    wxTheApp->Yield(true);
}

} // namespace

BatchProgress::BatchProgress(wxWindow* owner, size_t fileCount)
    : m_fileCount(fileCount)
{
    m_window = new wxDialog(owner, wxID_ANY, ui::Translated(ui::text::kProgressTitle), wxDefaultPosition,
                            wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, kWindowName);
    m_window->SetIcons(ApplicationIcons());
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_counter = new wxStaticText(m_window, wxID_ANY, wxEmptyString);
    column->Add(m_counter, 0, wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_fileName = new wxStaticText(m_window, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kTextWidth, -1),
                                  wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    column->Add(m_fileName, 0, wxALL | wxEXPAND, kBorder);
    m_gauge = new wxGauge(m_window, wxID_ANY, static_cast<int>(fileCount), wxDefaultPosition, wxSize(kTextWidth, -1));
    column->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, kBorder);
    // Not wxID_CANCEL: wxGTK would draw GTK's stock button, labelled in the
    // system's language ("Zrušit", "Cancel"), instead of this text.
    m_stop = new wxButton(m_window, wxID_ANY, ui::Translated(ui::text::kProgressStop), wxDefaultPosition,
                          wxDefaultSize, 0, wxDefaultValidator, kStopButtonName);
    column->Add(m_stop, 0, wxALL | wxALIGN_RIGHT, kBorder);
    m_window->SetSizerAndFit(column);
    m_window->SetEscapeId(m_stop->GetId());
    SetAccessibleName(*m_gauge, ui::Translated(ui::text::kProgressGaugeName));
    SetAccessibleName(*m_stop, ui::Translated(ui::text::kProgressStop));

    m_stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Stop(); });
    m_window->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& close) {
        if (close.CanVeto())
            close.Veto();
        Stop();
    });

    // Beside the main window, not over it: a message about a file, centred
    // on the main window, then leaves in sight which file it is about.
    const wxDisplay display(static_cast<unsigned>(std::max(wxDisplay::GetFromWindow(owner), 0)));
    m_window->Move(PlaceBeside(owner->GetRect(), m_window->GetSize(), display.GetClientArea()));
    m_window->Show();
    // Storno works while a message about a file is open too.
    KeepInputWhileMessagesAreOpen(*m_window);
    m_disabler = std::make_unique<wxWindowDisabler>(m_window);
    m_messageOwner = std::make_unique<ScopedMessageOwner>(*owner, [this] { TakeKeyboard(); });
}

// The order matters. The message callback uses this window, so it goes first. The other windows
// are enabled before this one hides; otherwise the system could find the main window still
// disabled and activate another program.
BatchProgress::~BatchProgress()
{
    m_messageOwner.reset();
    m_disabler.reset();
    m_window->Hide();
    m_window->Destroy();
}

void BatchProgress::ShowFile(size_t index, const wxString& path)
{
    // Once stopped, the files still shown are those in hand being finished.
    if (!m_stopRequested)
        m_counter->SetLabel(wxString::Format(wxString::FromUTF8(ui::text::kProgressFileOf),
                                              static_cast<unsigned long>(index + 1),
                                              static_cast<unsigned long>(m_fileCount)));
    m_fileName->SetLabel(wxFileName(path).GetFullName());
    m_gauge->SetValue(static_cast<int>(index));
    m_window->Update();
    HandlePendingEvents();
}

void BatchProgress::HandleEvents()
{
    HandlePendingEvents();
}

// A disabled button cannot take the focus, so after a stop request the window is only raised.
void BatchProgress::TakeKeyboard()
{
    m_window->Raise();
    if (m_stop->IsEnabled())
        m_stop->SetFocus();
}

void BatchProgress::Stop()
{
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    m_stop->Disable();
    m_counter->SetLabel(wxString::FromUTF8(ui::text::kProgressStopping));
}
