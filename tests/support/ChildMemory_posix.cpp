/*
 * Forks a child to run the work, then subtracts the resident size read from /proc before the fork
 * from the peak that wait4 reports for the child.
 */
#include "ChildMemory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace testing_support {

namespace {

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    // statm counts in pages, so with 4096-byte pages each one adds 4 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

std::optional<long> ChildMemoryGrowthKiB(const std::function<void()>& work)
{
    const long before = ResidentKiB();
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        work();
        // Leaves without running the atexit handlers and stdio flushes inherited from the parent.
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return std::nullopt;
    return usage.ru_maxrss - before; // ru_maxrss is in KiB on Linux
}

} // namespace testing_support
