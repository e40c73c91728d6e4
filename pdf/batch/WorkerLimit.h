// How many files the system lets a batch work on at once: each one holds
// a few files open (the input, the copy, its folder, the read-back), and a
// process limited to a dozen descriptors cannot write fifteen at a time.
#pragma once

namespace heslovna::batch {

// `wanted`, or fewer where the descriptor limit would not hold them; at
// least one.
unsigned WorkersWithinLimits(unsigned wanted);

} // namespace heslovna::batch
