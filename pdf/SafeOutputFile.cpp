/*
 * Writes a new file under a temporary name and renames it over the target once it is complete.
 * Callers write through Stream(), then call Finish() and finally Commit(); destruction without a
 * commit deletes the temporary file. Buffer sits between the stream and the file descriptor and
 * stores the first write error, which Finish() later throws. The small functions at the top hide
 * the differences between Windows and POSIX, so the rest of the code is shared.
 */
#include "SafeOutputFile.h"

#include "SecureRandom.h"

#include <cerrno>
#include <streambuf>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Has to be called directly after the failed call, since another library call could overwrite
// errno.
[[noreturn]] void ThrowErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

#ifdef _WIN32
int OpenNew(const std::filesystem::path& path)
{
    int fd = -1;
    // _O_EXCL makes the call fail if the name exists, _O_BINARY prevents newline translation, and
    // _SH_DENYRW keeps others from opening the file while it is written.
    if (_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return fd;
}
long long WriteSome(int fd, const char* data, size_t length)
{
    // _write takes an unsigned count and returns an int, so one call is capped at 1 GiB; WriteAll
    // loops over the rest.
    return _write(fd, data, static_cast<unsigned>(length > 0x40000000 ? 0x40000000 : length));
}
int SyncToDisk(int fd) { return _commit(fd); }
int CloseFile(int fd) { return _close(fd); }
long long SeekTo(int fd, long long offset) { return _lseeki64(fd, offset, SEEK_SET); }
#else
int OpenNew(const std::filesystem::path& path)
{
    int fd;
    do {
        // 0666 so that the finished file gets the usual permissions (umask applies).
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
long long WriteSome(int fd, const char* data, size_t length) { return ::write(fd, data, length); }
int SyncToDisk(int fd) { return ::fsync(fd); }
int CloseFile(int fd) { return ::close(fd); }
long long SeekTo(int fd, long long offset) { return ::lseek(fd, offset, SEEK_SET); }
#endif

void WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const long long written = WriteSome(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno("write");
        }
        // Treated as a full disk, because a write that makes no progress would otherwise repeat
        // forever.
        if (written == 0) {
            errno = ENOSPC;
            ThrowErrno("write");
        }
        // A write may be partial: if 60 of 100 bytes are taken, the next round offers the
        // remaining 40.
        data += written;
        length -= static_cast<size_t>(written);
    }
}

// Six random bytes become 12 hex digits, giving for example "report.pdf.0a1b2c3d4e5f.part".
// Staying in the target's folder lets the later rename work within one file system.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& target)
{
    unsigned char random[6];
    FillSecureRandom(random, sizeof random);
    static const char kHex[] = "0123456789abcdef";
    std::string tag;
    for (unsigned char byte : random) {
        tag += kHex[byte >> 4];
        tag += kHex[byte & 0xf];
    }
    std::filesystem::path name = target.filename();
    name += ".";
    name += tag;
    name += ".part";
    return target.parent_path() / name;
}

} // namespace

// A stream buffer over a file descriptor that remembers the first error
// instead of letting the writer carry on unaware (PoDoFo does not check).
class SafeOutputFile::Buffer : public std::streambuf
{
public:
    explicit Buffer(int fd)
        : m_fd(fd), m_data(1 << 16)
    {
        setp(m_data.data(), m_data.data() + m_data.size());
    }
    // Reached with an open descriptor only when Finish() did not close it; bytes still in the
    // buffer are then dropped.
    ~Buffer() override
    {
        if (m_fd >= 0)
            CloseFile(m_fd);
    }

    void Finish()
    {
        // The result can be ignored because a failure is stored and thrown by the next line.
        Drain();
        RaiseStoredError();
        if (SyncToDisk(m_fd) != 0)
            ThrowErrno("fsync");
        const int fd = m_fd;
        // Cleared before closing, so that the destructor does not close the descriptor again if
        // CloseFile reports an error.
        m_fd = -1;
        if (CloseFile(fd) != 0)
            ThrowErrno("close");
    }

    void RaiseStoredError() const
    {
        if (m_error)
            throw std::system_error(m_error, std::generic_category(), "write");
    }

protected:
    int_type overflow(int_type ch) override
    {
        if (!Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    int sync() override { return Drain() ? 0 : -1; }

    std::streamsize xsputn(const char* data, std::streamsize length) override
    {
        // Blocks of 65536 bytes or more skip the buffer. What is already buffered must go out
        // first to keep the bytes in order.
        if (length >= static_cast<std::streamsize>(m_data.size())) {
            if (!Drain() || !WriteDirect(data, static_cast<size_t>(length)))
                return 0;
            return length;
        }
        return std::streambuf::xsputn(data, length);
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        // Buffered bytes belong at the old position, so they are written before m_position is
        // reported or changed.
        if (!Drain())
            return pos_type(off_type(-1));
        if (dir == std::ios_base::cur && offset == 0)
            return pos_type(m_position);
        // Seeking relative to the end is not supported and yields -1, which the next check
        // rejects.
        const long long target = dir == std::ios_base::beg ? offset : dir == std::ios_base::cur ? m_position + offset : -1;
        if (target < 0 || SeekTo(m_fd, target) < 0)
            return pos_type(off_type(-1));
        m_position = target;
        return pos_type(m_position);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override
    {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    bool Drain()
    {
        const size_t pending = static_cast<size_t>(pptr() - pbase());
        // Resetting the pointers leaves the bytes in m_data, so they can still be written below.
        // After a failed write they are not retried.
        setp(m_data.data(), m_data.data() + m_data.size());
        return pending == 0 || WriteDirect(m_data.data(), pending);
    }

    bool WriteDirect(const char* data, size_t length)
    {
        // Once a write has failed nothing more is written, so the first error code is the one
        // kept.
        if (m_error)
            return false;
        try {
            WriteAll(m_fd, data, length);
            m_position += static_cast<long long>(length);
            return true;
        } catch (const std::system_error& e) {
            m_error = e.code().value();
            return false;
        }
    }

    int m_fd;
    std::vector<char> m_data;
    long long m_position = 0;
    int m_error = 0;
};

SafeOutputFile::SafeOutputFile(const std::filesystem::path& target)
    : m_target(target)
{
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        m_temporary = TemporaryNameFor(target);
        fd = OpenNew(m_temporary);
        // Only a name collision is worth another random name; other errors would recur.
        if (fd < 0 && errno != EEXIST)
            ThrowErrno("open");
    }
    if (fd < 0)
        ThrowErrno("open");
    m_buffer = std::make_unique<Buffer>(fd);
    m_stream = std::make_unique<std::ostream>(m_buffer.get());
}

SafeOutputFile::~SafeOutputFile()
{
    // The stream points to the buffer, so it goes first. The buffer then closes the file, as
    // Windows does not delete one held open like this.
    m_stream.reset();
    m_buffer.reset();
    if (!m_committed) {
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
    }
}

std::ostream& SafeOutputFile::Stream()
{
    return *m_stream;
}

void SafeOutputFile::Finish()
{
    m_stream->flush();
    m_buffer->Finish();
    // Catches failures that left no stored write error, such as a refused seek.
    if (!*m_stream)
        throw std::system_error(EIO, std::generic_category(), "write");
}

void SafeOutputFile::Commit()
{
    // std::filesystem::rename replaces an existing file in one step on POSIX
    // and uses MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows.
    std::filesystem::rename(m_temporary, m_target);
    // Set only after the rename succeeded; if it throws, the destructor still removes the
    // temporary file.
    m_committed = true;
}
