#include "StaleTemporarySweep.h"

#include <mutex>
#include <set>

namespace heslovna {

namespace {

// Shared by the writers of the batch's workers, hence behind a lock.
struct Sweeps
{
    std::mutex mutex;
    int batches = 0;
    std::set<std::string> swept;
};

Sweeps& TheSweeps()
{
    static Sweeps sweeps;
    return sweeps;
}

} // namespace

SweepEachFolderOnce::SweepEachFolderOnce()
{
    Sweeps& sweeps = TheSweeps();
    const std::lock_guard lock(sweeps.mutex);
    ++sweeps.batches;
}

SweepEachFolderOnce::~SweepEachFolderOnce()
{
    Sweeps& sweeps = TheSweeps();
    const std::lock_guard lock(sweeps.mutex);
    // The next batch searches again: a run killed meanwhile left files.
    if (--sweeps.batches == 0)
        sweeps.swept.clear();
}

bool ClaimSweep(const std::string& folderKey)
{
    Sweeps& sweeps = TheSweeps();
    const std::lock_guard lock(sweeps.mutex);
    return sweeps.batches == 0 || sweeps.swept.insert(folderKey).second;
}

} // namespace heslovna
