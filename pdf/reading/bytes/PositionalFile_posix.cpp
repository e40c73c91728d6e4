/*
 * Opens the file once, takes its size from fstat and serves reads with pread, which is given its
 * offset on each call, so no file position is shared between reads.
 */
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
};

PositionalFile::PositionalFile(const std::filesystem::path& path) : m_handle(std::make_unique<Handle>())
{
    m_handle->descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (m_handle->descriptor < 0 || ::fstat(m_handle->descriptor, &status) != 0) {
        // Saved before close can change errno. The destructor does not run when the constructor
        // throws, so the descriptor has to be closed here.
        const int error = errno ? errno : EIO;
        if (m_handle->descriptor >= 0)
            ::close(m_handle->descriptor);
        throw std::system_error(error, std::generic_category(), "open");
    }
    m_size = static_cast<long long>(status.st_size);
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
