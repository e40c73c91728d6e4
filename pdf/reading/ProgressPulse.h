// Lets a window stay responsive while one thread works through a large
// file. The routines call Pulse() at coarse steps (each block of input
// read); an installed listener hears of it at most once per interval.
#pragma once

#include <chrono>

namespace heslovna {

class PulseListener
{
public:
    virtual ~PulseListener() = default;
    virtual void OnPulse() = 0;
};

struct PulseRegistration;

// Installs a listener for the lifetime of this object and restores the
// previous one afterwards.
class ScopedPulseListener
{
public:
    explicit ScopedPulseListener(PulseListener& listener,
                                 std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~ScopedPulseListener();
    ScopedPulseListener(const ScopedPulseListener&) = delete;
    ScopedPulseListener& operator=(const ScopedPulseListener&) = delete;

private:
    PulseRegistration* m_previous;
};

void Pulse();

} // namespace heslovna
