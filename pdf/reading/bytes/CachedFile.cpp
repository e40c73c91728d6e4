#include "CachedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace heslovna::bytes {

CachedFile::CachedFile(const std::filesystem::path& path)
{
    if (!m_file.open(path, std::ios::in | std::ios::binary))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "open");
    const auto end = m_file.pubseekoff(0, std::ios::end, std::ios::in);
    if (end == std::streampos(-1))
        throw std::system_error(EIO, std::generic_category(), "size");
    m_size = static_cast<long long>(end);
}

std::shared_ptr<const CachedFile::Block> CachedFile::BlockAt(long long offset)
{
    if (offset < 0 || offset >= m_size)
        return nullptr;
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [offset](const auto& b) {
        return b->start <= offset && offset - b->start < static_cast<long long>(b->data.size());
    });
    if (kept != m_kept.end()) {
        std::rotate(kept, kept + 1, m_kept.end()); // now the most recent
        return m_kept.back();
    }
    const auto [start, length] = BlockFor(offset);
    MakeRoom(length);
    std::shared_ptr<const Block> block = Load(start, length);
    if (block) {
        m_kept.push_back(block);
        m_keptBytes += block->capacity;
    }
    return block;
}

void CachedFile::MakeRoom(size_t length)
{
    while (!m_kept.empty() && m_keptBytes + length > kBytesKept) {
        // Its memory is used again unless a reader still holds it.
        if (m_kept.front().use_count() == 1 && (!m_spare || m_spare->capacity < m_kept.front()->capacity))
            m_spare = std::const_pointer_cast<Block>(m_kept.front());
        m_keptBytes -= m_kept.front()->capacity;
        m_kept.erase(m_kept.begin());
    }
}

std::pair<long long, size_t> CachedFile::BlockFor(long long offset) const
{
    const auto small = static_cast<long long>(kSmallBlockSize);
    const auto large = static_cast<long long>(kBlockSize);
    const long long smallStart = offset - offset % small;
    if (m_lastStart < 0)
        return {offset - offset % large, kBlockSize}; // the first read
    if (smallStart == m_lastEnd)
        return {smallStart, kBlockSize}; // reading on forwards
    if (offset < m_lastStart && offset >= m_lastStart - small) {
        const long long start = std::max(0LL, m_lastStart - large); // reading on backwards
        return {start, static_cast<size_t>(m_lastStart - start)};
    }
    return {smallStart, kSmallBlockSize}; // a jump
}

std::shared_ptr<CachedFile::Block> CachedFile::FreeBlock(size_t length)
{
    if (m_spare && m_spare->capacity >= length)
        return std::move(m_spare);
    return std::make_shared<Block>(length);
}

std::shared_ptr<const CachedFile::Block> CachedFile::Load(long long start, size_t length)
{
    ++m_systemReads;
    if (m_file.pubseekpos(start, std::ios::in) == std::streampos(-1))
        return nullptr;
    std::shared_ptr<Block> block = FreeBlock(length);
    const auto wanted = std::min<long long>(static_cast<long long>(length), m_size - start);
    const auto got = m_file.sgetn(block->bytes.get(), static_cast<std::streamsize>(wanted));
    if (got <= 0) {
        m_spare = std::move(block);
        return nullptr;
    }
    block->start = start;
    block->data = std::string_view(block->bytes.get(), static_cast<size_t>(got));
    m_lastStart = start;
    m_lastEnd = start + got;
    return block;
}

size_t CachedFile::Read(long long offset, char* out, size_t length)
{
    size_t copied = 0;
    while (copied < length) {
        const std::shared_ptr<const Block> block = BlockAt(offset + static_cast<long long>(copied));
        if (!block)
            break;
        const auto from = static_cast<size_t>(offset + static_cast<long long>(copied) - block->start);
        if (from >= block->data.size())
            break;
        const size_t n = std::min(length - copied, block->data.size() - from);
        std::memcpy(out + copied, block->data.data() + from, n);
        copied += n;
    }
    return copied;
}

} // namespace heslovna::bytes
