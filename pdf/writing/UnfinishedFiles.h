// The named temporary files this process is writing (where the file system
// has no unnamed ones: FAT, exFAT, NTFS through FUSE), known to the signal
// handlers so that a signal that ends the process leaves none behind, not
// even one a writer was creating at that moment. POSIX only.
#pragma once

#include <filesystem>

#include <signal.h>

namespace heslovna::unfinished_files {

// Held while a named file is created, from before its name is registered
// until it exists: a signal that ends the process waits for the creations
// under way, and none starts after it. Meanwhile the thread takes none of
// those signals itself (another thread, or this one afterwards, does), so
// no creation is cut off half-way. Throws std::system_error (EINTR) once
// the process is ending.
class Creation
{
public:
    Creation();
    ~Creation();
    Creation(const Creation&) = delete;
    Creation& operator=(const Creation&) = delete;

private:
    sigset_t m_previousMask;
};

// The slot that names `path` until Forget(); -1 when the name is too long
// or every slot is taken (a signal then leaves the file). Only within a
// Creation. Installs the removal on SIGINT, SIGTERM and SIGHUP the first
// time, where nobody handles them.
int Register(const std::filesystem::path& path);
void Forget(int& slot);

// For a signal handler (async-signal-safe): lets no new file be created,
// waits a moment for the creations under way, and removes every file still
// registered.
void RemoveAllNow();

} // namespace heslovna::unfinished_files
