// Which files of a batch must wait for their turn however idle the workers
// are: those whose output is the input or output of an earlier file, or
// whose input is an earlier file's output (a.pdf and a.txt share a_enc.pdf;
// a.pdf then a_enc.pdf reads what the first one writes).
#pragma once

#include "BatchRunner.h"

#include <vector>

namespace heslovna::batch {

// Names are compared whole, after making them absolute, and without regard
// to case: a false match only costs a file its early start.
std::vector<bool> FilesThatWaitTheirTurn(const std::vector<BatchFile>& files);

} // namespace heslovna::batch
