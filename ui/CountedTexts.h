// Messages that name a number of files, in the Czech form for that number.
#pragma once

#include <wx/string.h>

struct BatchTally;

#include <cstddef>

// How many files were skipped when dropped files were collected.
wxString SkippedFilesText(size_t skipped);

// The ending of a batch stopped with "Storno": how many of its files were
// written, and that the others were left as they were.
wxString StoppedBatchText(size_t written, size_t total);

// How many files of a batch remain after the one a message is about.
wxString RemainingFilesText(size_t remaining);

// The question after the same failure for `inARow` files in a row.
wxString SameFailureAgainText(size_t inARow);

// The ending of a batch in which not every file was written: how many
// were, then each reason for the others once with its count, the files
// skipped, and those not taken up after the batch was stopped.
wxString BatchSummaryText(const BatchTally& tally, bool encrypting);
