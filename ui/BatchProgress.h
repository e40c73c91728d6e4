// The window a batch of several files shows while it runs: which file of
// how many, its name, and "Storno", which stops the batch from taking up
// more files. The files are worked on by other threads; the window's
// thread updates it and handles the toolkit's events while it waits for
// them.
#pragma once

#include <wx/string.h>

#include <memory>

class wxButton;
class wxDialog;
class wxGauge;
class wxStaticText;
class wxWindow;
class wxWindowDisabler;

class ScopedMessageOwner;

class BatchProgress
{
public:
    // Shows the window beside `owner`; every other window is disabled until
    // it closes, and message boxes meanwhile are centred on `owner`.
    BatchProgress(wxWindow* owner, size_t fileCount);
    ~BatchProgress();
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // `index` counts from 0.
    void ShowFile(size_t index, const wxString& path);
    bool StopRequested() const { return m_stopRequested; }
    // As Storno: no file is taken up any more, and the window says that
    // the files in hand are being finished.
    void Stop();

    // Lets the toolkit handle the events that came meanwhile.
    void HandleEvents();

    static constexpr const char* kWindowName = "BatchProgress";
    static constexpr const char* kStopButtonName = "StopButton";

private:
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
