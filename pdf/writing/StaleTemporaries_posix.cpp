/*
 * Deletes temporary files that no live writer holds, and takes the lock that marks a file as being
 * written. Names are collected first; each is then opened, checked, locked and unlinked through
 * the same folder descriptor. Both sides ask for an exclusive flock without waiting, so whoever
 * comes second fails at once.
 */
#include "StaleTemporaries.h"

#include "Descriptor_posix.h"
#include "TemporaryName.h"

#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heslovna {

namespace {

std::vector<std::string> TemporaryNamesIn(int folder)
{
    std::vector<std::string> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    // On success the directory stream owns the descriptor and closedir closes it; on failure it is
    // still ours and must be closed by hand.
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(listing), ::closedir);
    if (!directory) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(directory.get()))
        if (temporary_name::IsOurs(entry->d_name))
            names.emplace_back(entry->d_name);
    return names;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void RemoveIfStale(int folder, const std::string& name)
{
    // O_NONBLOCK keeps a FIFO of that name from blocking the open before the S_ISREG test can turn
    // it down.
    const Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid())
        return;
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return; // a running writer holds it
    struct stat named;
    // Removed by name: only while the name still means the file we locked.
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened))
        ::unlinkat(folder, name.c_str(), 0);
}

} // namespace

void RemoveStaleTemporaries(int folder)
{
    for (const std::string& name : TemporaryNamesIn(folder))
        RemoveIfStale(folder, name);
}

bool LockAsWriter(int file)
{
    return ::flock(file, LOCK_EX | LOCK_NB) == 0;
}

} // namespace heslovna
