/*
 * Reports that nothing could be measured, without running the work.
 */
#include "ChildMemory.h"

namespace testing_support {

std::optional<long> ChildMemoryGrowthKiB(const std::function<void()>&)
{
    return std::nullopt;
}

} // namespace testing_support
