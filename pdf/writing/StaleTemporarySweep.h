// How often a folder is searched for the temporary files of killed runs.
// Listing a folder of 40 000 files takes milliseconds; at every save, a
// batch of 300 files beside them spent seconds doing it. While a batch
// runs, each folder is therefore searched once, by the first save into it;
// a save outside a batch searches its folder every time.
#pragma once

#include <string>

namespace heslovna {

// For the lifetime of a batch: each folder is searched at most once.
class SweepEachFolderOnce
{
public:
    SweepEachFolderOnce();
    ~SweepEachFolderOnce();
    SweepEachFolderOnce(const SweepEachFolderOnce&) = delete;
    SweepEachFolderOnce& operator=(const SweepEachFolderOnce&) = delete;
};

// Whether the folder that `folderKey` identifies is to be searched now;
// safe to call from several writers at once.
bool ClaimSweep(const std::string& folderKey);

} // namespace heslovna
