/*
 * Keeps the current listener in one global that Pulse() reads without a lock, so installing and
 * pulsing belong on one thread. Nested listeners must end in reverse order, each putting back the
 * one it found.
 */
#include "ProgressPulse.h"

namespace heslovna {

struct PulseRegistration
{
    PulseListener* listener = nullptr;
    std::chrono::steady_clock::duration interval{};
    std::chrono::steady_clock::time_point last{};
};

namespace {
PulseRegistration* g_state = nullptr;
}

ScopedPulseListener::ScopedPulseListener(PulseListener& listener, std::chrono::milliseconds interval)
    : m_previous(g_state)
{
    // The interval starts now, so the first call comes no sooner than one interval after
    // installation.
    g_state = new PulseRegistration{&listener, interval, std::chrono::steady_clock::now()};
}

ScopedPulseListener::~ScopedPulseListener()
{
    delete g_state;
    g_state = m_previous;
}

void Pulse()
{
    if (!g_state)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - g_state->last < g_state->interval)
        return;
    g_state->last = now;
    g_state->listener->OnPulse();
}

} // namespace heslovna
