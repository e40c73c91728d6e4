#include "WorkerLimit.h"

#include <algorithm>

namespace heslovna::batch {

// Handles are limited only by memory there.
unsigned WorkersWithinLimits(unsigned wanted)
{
    return std::max(1u, wanted);
}

} // namespace heslovna::batch
