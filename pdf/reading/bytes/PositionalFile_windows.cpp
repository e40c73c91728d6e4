#include "PositionalFile.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace heslovna::bytes {

// The C runtime's file, unbuffered: a seek and one read per request.
struct PositionalFile::Handle
{
    std::filebuf file;
    std::filesystem::path path;
    std::filesystem::file_time_type written;
};

PositionalFile::PositionalFile(const std::filesystem::path& path) : m_handle(std::make_unique<Handle>())
{
    m_handle->file.pubsetbuf(nullptr, 0);
    const bool opened = m_handle->file.open(path, std::ios::in | std::ios::binary) != nullptr;
    const auto end = opened ? m_handle->file.pubseekoff(0, std::ios::end, std::ios::in) : std::streampos(-1);
    if (end == std::streampos(-1)) {
        const int error = opened ? EIO : (errno ? errno : EIO);
        throw std::system_error(error, std::generic_category(), "open");
    }
    m_size = static_cast<long long>(end);
    m_handle->path = path;
    std::error_code error;
    m_handle->written = std::filesystem::last_write_time(path, error);
}

bool PositionalFile::UnchangedSinceOpened() const
{
    std::error_code sizeError;
    std::error_code timeError;
    const auto size = std::filesystem::file_size(m_handle->path, sizeError);
    const auto written = std::filesystem::last_write_time(m_handle->path, timeError);
    return !sizeError && !timeError && static_cast<long long>(size) == m_size && written == m_handle->written;
}

PositionalFile::~PositionalFile() = default;

long long PositionalFile::ReadAt(long long offset, char* out, size_t length)
{
    // Seeking on each call makes the position left by the constructor or an earlier read
    // irrelevant.
    if (m_handle->file.pubseekpos(offset, std::ios::in) == std::streampos(-1))
        return -1;
    return static_cast<long long>(m_handle->file.sgetn(out, static_cast<std::streamsize>(length)));
}

} // namespace heslovna::bytes
