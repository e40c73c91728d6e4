#pragma once

// Marks the process as DPI-aware where the system offers it (Windows'
// SetProcessDPIAware in user32.dll); elsewhere it does nothing. The system
// library stays loaded for the object's lifetime.
class DpiAwareness
{
public:
    DpiAwareness();
    ~DpiAwareness();
    DpiAwareness(const DpiAwareness&) = delete;
    DpiAwareness& operator=(const DpiAwareness&) = delete;

private:
    struct Library;
    [[maybe_unused]] Library* m_library = nullptr; // held only where the system has the call
};
