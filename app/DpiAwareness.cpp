#include "DpiAwareness.h"

#ifdef __WXMSW__
#include <wx/dynlib.h>

struct DpiAwareness::Library
{
    wxDynamicLibrary user32;
};

DpiAwareness::DpiAwareness()
    : m_library(new Library)
{
    // Loaded at run time: older systems lack the function. A library that
    // cannot be loaded is reported by wxDynamicLibrary through the log.
    if (!m_library->user32.Load("user32.dll"))
        return;
    using SetProcessDpiAwareFn = int(__stdcall*)();
    if (void* symbol = m_library->user32.RawGetSymbol("SetProcessDPIAware"))
        reinterpret_cast<SetProcessDpiAwareFn>(symbol)();
}

DpiAwareness::~DpiAwareness()
{
    delete m_library;
}

#else

struct DpiAwareness::Library
{
};

// Other platforms scale by themselves; there is nothing to ask for.
DpiAwareness::DpiAwareness() = default;
DpiAwareness::~DpiAwareness() = default;

#endif
