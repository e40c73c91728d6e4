// The output file on Linux and other POSIX systems.
//
// On Linux the data goes to an O_TMPFILE file: it has no name until it is
// linked into place, so a crash, a kill or a full disk can never strand a
// partial copy (a plain-text one, after removing protection) in the folder.
// Where the file system cannot do that (FAT, exFAT, NTFS and most other
// FUSE file systems), a temporary file with a recognisable name is used
// instead: removed again if the program is interrupted, and otherwise, if
// the program was killed, by the next run that saves into that folder.
// It is created for its owner only; a file system without permissions
// (FAT, or NTFS through ntfs-3g without its "permissions" option, where
// every file shows as 0777) gives it the access every file there has, the
// finished copy included, and no mode of ours can narrow that.
#include "SafeOutputFilePlatform.h"

#include "Descriptor_posix.h"
#include "StaleTemporaries.h"
#include "StaleTemporarySweep.h"
#include "TemporaryName.h"
#include "UnfinishedFiles.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace heslovna {

namespace {

[[noreturn]] void ThrowErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The input's permission bits as cp gives them to a new file.
mode_t ModeFrom(const std::filesystem::path& source)
{
    struct stat status;
    const mode_t mode = !source.empty() && ::stat(source.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0666;
    return mode & ~CurrentUmask();
}

// FAT has no permissions at all (ENOSYS through FUSE); others refuse to
// change them (EPERM) or ignore the call. There the file is as open as the
// file system makes every file, and refusing to save would protect nothing.
bool PermissionsUnsupported(int error)
{
    return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LinuxTemporaryFilesDisabled = false;

// A folder the user may write to but not list (mode -wx) still takes new
// files: it is then held by path only, and cannot be synced.
struct OpenedFolder
{
    int fd;
    bool syncable;
};

OpenedFolder OpenFolder(const std::filesystem::path& folder)
{
    const int readable = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0 || errno != EACCES)
        return {readable, true};
    return {::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), false};
}

// A new named temporary file, locked as ours; -1 with errno set.
int CreateNamed(int directory, const std::string& name)
{
    Descriptor file(::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.Get() < 0)
        return -1;
    struct stat opened;
    struct stat named;
    // A cleaner of another run may have taken it for a leftover in the
    // moment before the lock: then it is gone or going, and another name
    // is tried.
    if (!LockAsWriter(file.Get()) || ::fstat(file.Get(), &opened) != 0 ||
        ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named)) {
        errno = EEXIST;
        return -1;
    }
    const int fd = file.Get();
    file.Release();
    return fd;
}

// Where neither renameat2 nor hard links exist (exFAT, FAT): the name is
// claimed with an empty file created exclusively, and the rename may only
// replace that file.
int RenameOverPlaceholder(int directory, const char* from, const char* to)
{
    const Descriptor placeholder(::openat(directory, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat claimed;
    if (placeholder.Get() < 0 || ::fstat(placeholder.Get(), &claimed) != 0)
        return -1;
    struct stat named;
    if (::fstatat(directory, to, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(claimed, named) ||
        named.st_size != 0) {
        errno = EEXIST;
        return -1;
    }
    if (::renameat(directory, from, directory, to) == 0)
        return 0;
    const int error = errno;
    ::unlinkat(directory, to, 0);
    errno = error;
    return -1;
}

bool RenameFlagsUnsupported(int error)
{
    return error == ENOSYS || error == EINVAL;
}

bool LinksUnsupported(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

int RenameNoReplace(int directory, const char* from, const char* to)
{
#ifdef SYS_renameat2
    const long result = ::syscall(SYS_renameat2, directory, from, directory, to, 1 /* RENAME_NOREPLACE */);
    if (result == 0 || !RenameFlagsUnsupported(errno))
        return static_cast<int>(result);
#endif
    // A hard link fails when the name is taken.
    if (::linkat(directory, from, directory, to, 0) == 0) {
        ::unlinkat(directory, from, 0);
        return 0;
    }
    if (!LinksUnsupported(errno))
        return -1;
    return RenameOverPlaceholder(directory, from, to);
}

// A directory sync some file systems do not offer for directories.
bool SyncUnsupported(int error)
{
    return error == EINVAL || error == EBADF || error == ENOTSUP || error == EOPNOTSUPP;
}

} // namespace

namespace safe_output_testing {
void DisableLinuxTemporaryFiles(bool disabled)
{
    LinuxTemporaryFilesDisabled = disabled;
}
} // namespace safe_output_testing

struct PlatformOutputFile::State
{
    OutputFileRequest request;
    std::string targetName;
    Descriptor directory;
    bool directorySyncable = true;
    Descriptor file;
    // Empty for a file without a name.
    std::string temporaryName;
    int pendingSlot = -1; // see unfinished_files::Register
    mode_t mode = 0600;
    bool placed = false;
    long long position = 0;       // where the next write goes
    long long writebackStart = 0; // the data before it is on its way to disk
};

namespace {

// Starts the disk writing the data written so far every few megabytes,
// without waiting for it: the final fsync then has little left to wait
// for. Only a hint, so a file system that does not take it changes nothing.
constexpr long long kWritebackStep = 8LL << 20;

void StartWriteback(int file, long long& from, long long to)
{
#if defined(__linux__)
    if (to - from < kWritebackStep)
        return;
    ::sync_file_range(file, from, to - from, SYNC_FILE_RANGE_WRITE);
    from = to;
#else
    static_cast<void>(file);
    static_cast<void>(from);
    static_cast<void>(to);
#endif
}

} // namespace

PlatformOutputFile::PlatformOutputFile(const OutputFileRequest& request)
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.request = request;
    state.targetName = request.target.filename().string();
    const std::filesystem::path folder = request.target.parent_path().empty() ? "." : request.target.parent_path();
    const OpenedFolder opened = OpenFolder(folder);
    state.directory.Reset(opened.fd);
    state.directorySyncable = opened.syncable;
    if (state.directory.Get() < 0)
        ThrowErrno("open folder");
    state.mode = ModeFrom(request.permissionsFrom);
    struct stat folderStatus;
    if (::fstat(state.directory.Get(), &folderStatus) != 0 ||
        ClaimSweep(std::to_string(folderStatus.st_dev) + ":" + std::to_string(folderStatus.st_ino)))
        RemoveStaleTemporaries(state.directory.Get());

#ifdef O_TMPFILE
    // Reading back and linking go through /proc/self/fd.
    if (!LinuxTemporaryFilesDisabled && ::access("/proc/self/fd", X_OK) == 0) {
        state.file.Reset(::openat(state.directory.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (state.file.Get() >= 0) {
            // Held while it has a name on the way into place.
            LockAsWriter(state.file.Get());
            return;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            ThrowErrno("open");
    }
#endif
    for (int attempt = 0; attempt < 16 && state.file.Get() < 0; ++attempt) {
        state.temporaryName = temporary_name::Make();
        unfinished_files::Forget(state.pendingSlot);
        const unfinished_files::Creation creation;
        state.pendingSlot = unfinished_files::Register(folder / state.temporaryName);
        state.file.Reset(CreateNamed(state.directory.Get(), state.temporaryName));
        if (state.file.Get() < 0 && errno != EEXIST) {
            unfinished_files::Forget(state.pendingSlot);
            ThrowErrno("open");
        }
    }
    if (state.file.Get() < 0) {
        unfinished_files::Forget(state.pendingSlot);
        ThrowErrno("open");
    }
}

PlatformOutputFile::~PlatformOutputFile()
{
    State& state = *m_state;
    if (!state.temporaryName.empty() && !state.placed) {
        // Removed while still locked, so no cleaner takes it meanwhile.
        ::unlinkat(state.directory.Get(), state.temporaryName.c_str(), 0);
        unfinished_files::Forget(state.pendingSlot);
    }
    state.file.Reset();
}

long long PlatformOutputFile::Write(const char* data, std::size_t length)
{
    State& state = *m_state;
    const ssize_t written = ::write(state.file.Get(), data, length);
    if (written > 0) {
        state.position += written;
        StartWriteback(state.file.Get(), state.writebackStart, state.position);
    }
    return written;
}

long long PlatformOutputFile::Seek(long long offset)
{
    State& state = *m_state;
    const off_t position = ::lseek(state.file.Get(), offset, SEEK_SET);
    if (position >= 0) {
        state.position = position;
        state.writebackStart = std::min<long long>(state.writebackStart, position);
    }
    return position;
}

void PlatformOutputFile::FlushToDisk()
{
    if (::fsync(m_state->file.Get()) != 0)
        ThrowErrno("fsync");
}

bool PlatformOutputFile::ReadableWhileFlushing()
{
    // Reading through another descriptor does not disturb fsync.
    return true;
}

std::filesystem::path PlatformOutputFile::ReadBackPath() const
{
    const State& state = *m_state;
    // Through the open file, so that nobody can swap another in by name.
    if (state.temporaryName.empty() || ::access("/proc/self/fd", X_OK) == 0)
        return "/proc/self/fd/" + std::to_string(state.file.Get());
    const std::filesystem::path folder = state.request.target.parent_path();
    return folder.empty() ? std::filesystem::path(state.temporaryName) : folder / state.temporaryName;
}

void PlatformOutputFile::PutInPlace()
{
    State& state = *m_state;
    const int directory = state.directory.Get();
    const char* target = state.targetName.c_str();

    mode_t mode = state.mode;
    struct stat replaced;
    // Never more open than the file it replaces either.
    if (state.request.replaceExisting && ::fstatat(directory, target, &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(replaced.st_mode))
        mode &= replaced.st_mode & 0777;
    if (::fchmod(state.file.Get(), mode) != 0 && !PermissionsUnsupported(errno))
        ThrowErrno("chmod");

    if (state.temporaryName.empty()) {
        const std::string self = ReadBackPath().string();
        if (!state.request.replaceExisting) {
            if (::linkat(AT_FDCWD, self.c_str(), directory, target, AT_SYMLINK_FOLLOW) != 0)
                ThrowErrno("link");
        } else {
            // A fresh name first, then one rename over the old file.
            const std::filesystem::path folder = state.request.target.parent_path().empty()
                                                     ? std::filesystem::path(".")
                                                     : state.request.target.parent_path();
            std::string staging;
            int stagingSlot = -1;
            int linked = -1;
            for (int attempt = 0; attempt < 16 && linked != 0; ++attempt) {
                staging = temporary_name::Make();
                unfinished_files::Forget(stagingSlot);
                const unfinished_files::Creation creation;
                stagingSlot = unfinished_files::Register(folder / staging);
                linked = ::linkat(AT_FDCWD, self.c_str(), directory, staging.c_str(), AT_SYMLINK_FOLLOW);
                if (linked != 0 && errno != EEXIST) {
                    unfinished_files::Forget(stagingSlot);
                    ThrowErrno("link");
                }
            }
            if (linked != 0) {
                unfinished_files::Forget(stagingSlot);
                ThrowErrno("link");
            }
            if (::renameat(directory, staging.c_str(), directory, target) != 0) {
                const int error = errno;
                ::unlinkat(directory, staging.c_str(), 0);
                unfinished_files::Forget(stagingSlot);
                errno = error;
                ThrowErrno("rename");
            }
            unfinished_files::Forget(stagingSlot);
        }
    } else {
        const int result = state.request.replaceExisting
                               ? ::renameat(directory, state.temporaryName.c_str(), directory, target)
                               : RenameNoReplace(directory, state.temporaryName.c_str(), target);
        if (result != 0)
            ThrowErrno("rename");
        unfinished_files::Forget(state.pendingSlot);
    }
    state.placed = true;
    if (state.directorySyncable && ::fsync(directory) != 0 && !SyncUnsupported(errno))
        ThrowErrno("fsync folder");
}

} // namespace heslovna
