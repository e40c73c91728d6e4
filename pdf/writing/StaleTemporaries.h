// Leftovers of runs that were killed while they wrote (only where the file
// system made a named temporary file necessary). Each writer holds a lock on
// its temporary file for as long as it lives, so a file nobody holds is a
// leftover whatever its age, and one being written is never touched.
#pragma once

namespace heslovna {

// Removes this user's unlocked temporary files from the open folder; a
// folder that cannot be listed is left alone.
void RemoveStaleTemporaries(int folder);

// Takes the lock a writer holds on its temporary file; false when another
// process holds it.
bool LockAsWriter(int file);

} // namespace heslovna
