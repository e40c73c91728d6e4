// Memory a piece of work takes, measured in a child process of its own so
// that what the test process already holds does not count.
#pragma once

#include <functional>
#include <optional>

namespace testing_support {

// Runs `work` in a forked child and returns by how much the child's peak
// resident memory exceeded the resident memory at the fork, in KiB.
// Nothing where that cannot be measured (Windows).
std::optional<long> ChildMemoryGrowthKiB(const std::function<void()>& work);

} // namespace testing_support
