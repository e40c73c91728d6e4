/*
 * Turns the first caught signal into a flag the batch can poll and a second one into an immediate
 * end. The constructor installs one handler for the signals that are not ignored, the handler
 * records the number, and Signal() reads it back. The state sits in globals because a signal
 * handler receives no object. EndBySignal() needs a caught signal, so it is for use once Signal()
 * is non-zero.
 */
#include "BatchInterruption.h"

#include "writing/UnfinishedFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

#include <signal.h>
#include <unistd.h>

namespace cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kSignals)];
bool g_caught[std::size(kSignals)] = {};

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// Said at once, as a long file may take a while to finish.
constexpr char kStopping[] =
    "heslovna-cli: Přerušuji: soubory, které se právě zapisují, se dokončí, další se nezpracují (další signál ukončí "
    "program hned)\n";

extern "C" void StopOrEnd(int signal)
{
    int none = 0;
    // Only an exchange from 0 succeeds: after SIGINT, a SIGTERM leaves g_signal at SIGINT and goes
    // on to the removal below.
    if (g_signal.compare_exchange_strong(none, signal)) {
        // The batch stops at its own pace.
        const int savedErrno = errno;
        [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, kStopping, sizeof kStopping - 1);
        errno = savedErrno;
        return;
    }
    // Removal comes first, as the default action ends the process; the raised signal, blocked
    // during its own handler, arrives on return.
    heslovna::unfinished_files::RemoveAllNow();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

BatchInterruption::BatchInterruption()
{
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction current;
        if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = StopOrEnd;
        sigemptyset(&action.sa_mask);
        // The files being written carry on undisturbed by it.
        action.sa_flags = SA_RESTART;
        // Remembers which handlers were replaced, so the destructor leaves ignored signals alone.
        g_caught[i] = ::sigaction(kSignals[i], &action, &g_previous[i]) == 0;
    }
}

BatchInterruption::~BatchInterruption()
{
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (g_caught[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
}

int BatchInterruption::Signal() const
{
    return g_signal.load();
}

const char* BatchInterruption::SignalName() const
{
    switch (Signal()) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "";
    }
}

void BatchInterruption::EndBySignal()
{
    const int signal = Signal();
    ::signal(signal, SIG_DFL);
    // Were the signal blocked, raise would only leave it pending and return.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal); // should the signal not end it
}

} // namespace cli
