#include "UnfinishedFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace heslovna::unfinished_files {

namespace {

// A slot for each file being written, as a batch writes several at once.
// A slot's name is complete before the slot is marked pending and stays
// until the slot is free again, so the handler only reads finished names.
struct PendingFile
{
    std::atomic<int> state{0}; // kFree, kClaimed or kPending
    char name[4096];
};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");
constexpr int kFree = 0;
constexpr int kClaimed = 1;
constexpr int kPending = 2;
PendingFile g_pending[64];

// Creations under way, and whether the process is ending. A writer counts
// itself in before it looks at `g_ending`, the handler sets `g_ending`
// before it looks at the count: one of the two always sees the other.
std::atomic<int> g_creating{0};
std::atomic<bool> g_ending{false};

// Long enough for a create on a busy FUSE file system; a signal must still
// end the process if a writer hangs.
constexpr int kCreationWaitSteps = 3000;
constexpr long kCreationWaitStepNanoseconds = 1000000;

extern "C" void RemoveAllAndRaise(int signal)
{
    RemoveAllNow();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous;
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL) {
            struct sigaction action = {};
            action.sa_handler = RemoveAllAndRaise;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    }
}

} // namespace

Creation::Creation()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &m_previousMask);
    ++g_creating;
    if (g_ending) {
        --g_creating;
        ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        throw std::system_error(EINTR, std::generic_category(), "ending");
    }
}

Creation::~Creation()
{
    --g_creating;
    ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

int Register(const std::filesystem::path& path)
{
    static const bool installed = (RemoveOnSignals(), true);
    (void)installed;
    const std::string name = path.string();
    if (name.size() >= sizeof g_pending[0].name)
        return -1;
    for (int slot = 0; slot < static_cast<int>(std::size(g_pending)); ++slot) {
        int expected = kFree;
        if (g_pending[slot].state.compare_exchange_strong(expected, kClaimed)) {
            std::memcpy(g_pending[slot].name, name.c_str(), name.size() + 1);
            g_pending[slot].state.store(kPending);
            return slot;
        }
    }
    return -1;
}

void Forget(int& slot)
{
    if (slot >= 0)
        g_pending[slot].state.store(kFree);
    slot = -1;
}

void RemoveAllNow()
{
    const int savedErrno = errno;
    g_ending = true;
    const struct timespec step = {0, kCreationWaitStepNanoseconds};
    for (int waited = 0; g_creating.load() > 0 && waited < kCreationWaitSteps; ++waited)
        ::nanosleep(&step, nullptr);
    for (PendingFile& file : g_pending)
        if (file.state.load() == kPending)
            ::unlink(file.name);
    errno = savedErrno;
}

} // namespace heslovna::unfinished_files
