#include "WorkerLimit.h"

#include <algorithm>

#include <sys/resource.h>

namespace heslovna::batch {

namespace {

// Measured: one file at a time needs 7 descriptors with the three standard
// ones, each further one about 6 more.
constexpr rlim_t kDescriptorsBesideWorkers = 4;
constexpr rlim_t kDescriptorsPerWorker = 6;

} // namespace

unsigned WorkersWithinLimits(unsigned wanted)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::max(1u, wanted);
    const rlim_t room = limit.rlim_cur > kDescriptorsBesideWorkers ? limit.rlim_cur - kDescriptorsBesideWorkers : 0;
    const rlim_t allowed = std::max<rlim_t>(1, room / kDescriptorsPerWorker);
    return static_cast<unsigned>(std::clamp<rlim_t>(wanted, 1, allowed));
}

} // namespace heslovna::batch
