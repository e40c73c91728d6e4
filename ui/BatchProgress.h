// The window a batch of several files shows while it runs: which file of
// how many, its name, and "Storno", which stops the batch once the current
// file is done. The batch stays on one thread: the window is updated and
// the toolkit's events are handled between files and, through the pulse
// of the per-file routines, at coarse steps inside a large file.
#pragma once

#include "reading/ProgressPulse.h"

#include <wx/string.h>

#include <memory>

class wxButton;
class wxDialog;
class wxGauge;
class wxStaticText;
class wxWindow;
class wxWindowDisabler;

class ScopedMessageOwner;

class BatchProgress : public heslovna::PulseListener
{
public:
    // Shows the window beside `owner`; every other window is disabled until
    // it closes, and message boxes meanwhile are centred on `owner`.
    BatchProgress(wxWindow* owner, size_t fileCount);
    ~BatchProgress() override;
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // `index` counts from 0.
    void ShowFile(size_t index, const wxString& path);
    bool StopRequested() const { return m_stopRequested; }

    void OnPulse() override;

    static constexpr const char* kWindowName = "BatchProgress";
    static constexpr const char* kStopButtonName = "StopButton";

private:
    void RequestStop();
    // After a message box: the window is in front and Escape stops the batch.
    void TakeKeyboard();

    wxDialog* m_window = nullptr;
    wxStaticText* m_counter = nullptr;
    wxStaticText* m_fileName = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_stop = nullptr;
    size_t m_fileCount;
    bool m_stopRequested = false;
    std::unique_ptr<wxWindowDisabler> m_disabler;
    std::unique_ptr<ScopedMessageOwner> m_messageOwner;
};
