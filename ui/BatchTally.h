// What became of the files of one batch, counted as they are reported, for
// the summary at its end.
#pragma once

#include "Failure.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct BatchTally
{
    size_t total = 0;
    size_t reported = 0;
    size_t written = 0;
    // Each reason once, in the order it first came, with how many files.
    std::vector<std::pair<std::string, size_t>> failures;
    size_t keptOutputs = 0;   // No or Cancel at the overwrite question
    size_t declinedSigned = 0;

    void AddWritten();
    void AddFailure(const heslovna::FileResult& result);
    void AddKeptOutput();
    void AddDeclinedSigned();

    // Files never taken up: the batch was stopped before them.
    size_t NotTakenUp() const { return total - reported; }
    bool AllWritten() const { return written == total; }
};

// A failure's reason in a few words: the system's reason for a failed save
// when there is one (as the command line gives it), UTF-8.
std::string ShortReason(const heslovna::FileResult& result);
