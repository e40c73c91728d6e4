#include "InputFile.h"

#include "ProgressPulse.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace heslovna {

namespace {

// It also keeps the read position itself: PoDoFo asks for it after nearly
// every token, and a file stream would ask the system each time.
class ViewStreamBuffer : public std::streambuf
{
public:
    ViewStreamBuffer(std::shared_ptr<std::filebuf> file, long long size, InputView view)
        : m_file(std::move(file)), m_view(std::move(view)), m_buffer(1 << 16)
    {
        m_view.fileStart = std::clamp(m_view.fileStart, 0LL, size);
        m_fileEnd = static_cast<long long>(m_view.prefix.size()) + size - m_view.fileStart;
        m_total = m_fileEnd + static_cast<long long>(m_view.suffix.size());
    }

protected:
    int_type underflow() override
    {
        Pulse(); // every block read, so also while a large file is written or read back
        m_start += egptr() - eback();
        if (m_start >= m_total) {
            setg(nullptr, nullptr, nullptr);
            return traits_type::eof();
        }
        const auto prefixSize = static_cast<long long>(m_view.prefix.size());
        size_t length = 0;
        if (m_start < prefixSize) {
            length = static_cast<size_t>(std::min<long long>(static_cast<long long>(m_buffer.size()), prefixSize - m_start));
            std::memcpy(m_buffer.data(), m_view.prefix.data() + m_start, length);
        } else if (m_start < m_fileEnd) {
            // The file is shared with other streams: always placed before reading.
            m_file->pubseekpos(m_view.fileStart + m_start - prefixSize, std::ios::in);
            const auto wanted = static_cast<std::streamsize>(
                std::min<long long>(static_cast<long long>(m_buffer.size()), m_fileEnd - m_start));
            length = static_cast<size_t>(m_file->sgetn(m_buffer.data(), wanted));
            if (length == 0) {
                setg(nullptr, nullptr, nullptr);
                return traits_type::eof();
            }
        } else {
            const auto from = static_cast<size_t>(m_start - m_fileEnd);
            length = std::min(m_buffer.size(), m_view.suffix.size() - from);
            std::memcpy(m_buffer.data(), m_view.suffix.data() + from, length);
        }
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + length);
        return traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        const long long current = m_start + (gptr() - eback());
        const long long target = dir == std::ios_base::beg ? offset : dir == std::ios_base::cur ? current + offset
                                                                                                 : m_total + offset;
        if (target < 0 || target > m_total)
            return pos_type(off_type(-1));
        if (eback() && target >= m_start && target < m_start + (egptr() - eback())) {
            setg(eback(), eback() + (target - m_start), egptr()); // within the buffer: no reading
            return pos_type(target);
        }
        m_start = target;
        setg(nullptr, nullptr, nullptr);
        return pos_type(target);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override
    {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    std::shared_ptr<std::filebuf> m_file;
    InputView m_view;
    long long m_fileEnd = 0; // view position where the file's bytes end
    long long m_total = 0;
    std::vector<char> m_buffer;
    long long m_start = 0; // view position of eback()
};

class ViewStream : public std::istream
{
public:
    ViewStream(std::shared_ptr<std::filebuf> file, long long size, InputView view)
        : std::istream(nullptr), m_buffer(std::move(file), size, std::move(view))
    {
        rdbuf(&m_buffer);
    }

private:
    ViewStreamBuffer m_buffer;
};

} // namespace

InputFile::InputFile(const std::filesystem::path& path)
    : m_path(path), m_file(std::make_shared<std::filebuf>())
{
    if (!m_file->open(path, std::ios::in | std::ios::binary))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "open");
    const auto end = m_file->pubseekoff(0, std::ios::end, std::ios::in);
    if (end == std::streampos(-1))
        throw std::system_error(EIO, std::generic_category(), "size");
    m_size = static_cast<long long>(end);
}

std::unique_ptr<std::istream> InputFile::Open(InputView view) const
{
    return std::make_unique<ViewStream>(m_file, m_size, std::move(view));
}

} // namespace heslovna
