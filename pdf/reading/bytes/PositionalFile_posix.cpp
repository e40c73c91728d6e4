#include "PositionalFile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace heslovna::bytes {

struct PositionalFile::Handle
{
    int descriptor = -1;
    std::filesystem::path path;
    struct stat opened {};
};

namespace {

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

PositionalFile::PositionalFile(const std::filesystem::path& path) : m_handle(std::make_unique<Handle>())
{
    m_handle->descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (m_handle->descriptor < 0 || ::fstat(m_handle->descriptor, &status) != 0) {
        const int error = errno ? errno : EIO;
        if (m_handle->descriptor >= 0)
            ::close(m_handle->descriptor);
        throw std::system_error(error, std::generic_category(), "open");
    }
    m_size = static_cast<long long>(status.st_size);
    m_handle->path = path;
    m_handle->opened = status;
}

bool PositionalFile::UnchangedSinceOpened() const
{
    struct stat now {};
    struct stat named {};
    const struct stat& opened = m_handle->opened;
    return ::fstat(m_handle->descriptor, &now) == 0 && ::stat(m_handle->path.c_str(), &named) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino && now.st_size == opened.st_size &&
           SameTime(now.st_mtim, opened.st_mtim) && SameTime(now.st_ctim, opened.st_ctim);
}

PositionalFile::~PositionalFile()
{
    ::close(m_handle->descriptor);
}

long long PositionalFile::ReadAt(long long offset, char* out, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const auto at = static_cast<off_t>(offset + static_cast<long long>(done));
        // pread may deliver less than asked: after 4096 of 10000 bytes, the next round asks for
        // 5904 at 4096 further on.
        const ssize_t got = ::pread(m_handle->descriptor, out + done, length - done, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long long>(done);
}

} // namespace heslovna::bytes
