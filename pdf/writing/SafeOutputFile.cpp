/*
 * Collects the writer's output in a 64 KiB buffer and passes it to the platform's file, keeping
 * the first write error and a tally of the bytes written. Data runs from the stream through the
 * buffer's put area, or past it for large blocks, into one write loop. The calls go in order:
 * write to the stream, Finish(), read back if wanted, then Commit().
 */
#include "SafeOutputFile.h"

#include "SafeOutputFilePlatform.h"

#include "ByteTally.h"

#include <cerrno>
#include <optional>
#include <streambuf>
#include <system_error>
#include <vector>

namespace heslovna {

// A stream buffer over the platform's file that remembers the first error
// instead of letting the writer carry on unaware (PoDoFo does not check).
class SafeOutputFile::Buffer : public std::streambuf
{
public:
    explicit Buffer(PlatformOutputFile& file)
        : m_file(file), m_data(1 << 16)
    {
        setp(m_data.data(), m_data.data() + m_data.size());
    }

    // Everything handed to the system, or the first error.
    void Finish()
    {
        Drain();
        RaiseStoredError();
    }

    // What reached the system, while it was written in order.
    std::optional<ByteTally> Written() const
    {
        // Bytes still in the buffer are not counted, so the tally covers the whole output only
        // after Finish().
        if (!m_inOrder)
            return std::nullopt;
        return m_tally;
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
        // The drain has emptied the buffer, so the character fits. An eof argument asks for the
        // drain alone.
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    int sync() override { return Drain() ? 0 : -1; }

    std::streamsize xsputn(const char* data, std::streamsize length) override
    {
        // A block of 65536 bytes or more skips the copy into the buffer. What is buffered must go
        // out first, or the file would get the bytes in the wrong order.
        if (length >= static_cast<std::streamsize>(m_data.size())) {
            if (!Drain() || !WriteDirect(data, static_cast<size_t>(length)))
                return 0;
            return length;
        }
        return std::streambuf::xsputn(data, length);
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        // Buffered bytes belong at the old position, and m_position counts them only once they are
        // written.
        if (!Drain())
            return pos_type(off_type(-1));
        // A mere position query ends here and leaves the tally valid.
        if (dir == std::ios_base::cur && offset == 0)
            return pos_type(m_position);
        // Seeking from the end gives -1 and is refused. At position 100, an offset of 20 from the
        // current place gives 120, which ends the tally.
        const long long target = dir == std::ios_base::beg ? offset : dir == std::ios_base::cur ? m_position + offset : -1;
        if (target < 0 || m_file.Seek(target) < 0)
            return pos_type(off_type(-1));
        // Writing elsewhere than at the end makes the tally meaningless.
        m_inOrder = m_inOrder && target == m_position;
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
        // The buffer is emptied even if the write then fails.
        setp(m_data.data(), m_data.data() + m_data.size());
        return pending == 0 || WriteDirect(m_data.data(), pending);
    }

    bool WriteDirect(const char* data, size_t length)
    {
        // After one failure nothing more is written, so the first error is the one reported.
        if (m_error)
            return false;
        while (length > 0) {
            const long long written = m_file.Write(data, length);
            if (written < 0 && errno == EINTR)
                continue;
            // The system may take only part of the data, and the loop then sends the rest. Zero
            // bytes taken counts as a full disk, as retrying might never end.
            if (written <= 0) {
                m_error = written < 0 ? errno : ENOSPC;
                return false;
            }
            m_tally.Add(data, static_cast<size_t>(written));
            data += written;
            length -= static_cast<size_t>(written);
            m_position += written;
        }
        return true;
    }

    PlatformOutputFile& m_file;
    std::vector<char> m_data;
    long long m_position = 0;
    int m_error = 0;
    ByteTally m_tally;
    bool m_inOrder = true;
};

SafeOutputFile::SafeOutputFile(const OutputFileRequest& request)
    : m_file(std::make_unique<PlatformOutputFile>(request)),
      m_buffer(std::make_unique<Buffer>(*m_file)),
      m_stream(std::make_unique<std::ostream>(m_buffer.get()))
{
}

SafeOutputFile::~SafeOutputFile() = default;

std::ostream& SafeOutputFile::Stream()
{
    return *m_stream;
}

void SafeOutputFile::Finish()
{
    m_stream->flush();
    m_buffer->Finish();
    // Catches stream failures that stored no write error, such as a refused seek. It comes second
    // so that a stored error, which names the real cause, wins.
    if (!*m_stream)
        throw std::system_error(EIO, std::generic_category(), "write");
    // The disk catches up while the copy is read back and checked; the
    // copy gets its name only once both are done.
    if (PlatformOutputFile::ReadableWhileFlushing())
        m_flushed = std::async(std::launch::async, [file = m_file.get()] { file->FlushToDisk(); });
    else
        m_file->FlushToDisk();
}

void SafeOutputFile::RaiseWriteError() const
{
    m_buffer->RaiseStoredError();
}

std::optional<ByteTally> SafeOutputFile::Written() const
{
    return m_buffer->Written();
}

std::filesystem::path SafeOutputFile::ReadBackPath() const
{
    return m_file->ReadBackPath();
}

void SafeOutputFile::Commit()
{
    // Only a flush started in the background leaves a valid future; it must end before the file is
    // put in place.
    if (m_flushed.valid())
        m_flushed.get(); // throws what the flush threw
    m_file->PutInPlace();
}

} // namespace heslovna
