// Messages that name a number of files, in the Czech form for that number.
#pragma once

#include <wx/string.h>

#include <cstddef>

// How many files were skipped when dropped files were collected.
wxString SkippedFilesText(size_t skipped);

// The ending of a batch stopped with "Storno": how many of its files were
// written, and that the others were left as they were.
wxString StoppedBatchText(size_t written, size_t total);
