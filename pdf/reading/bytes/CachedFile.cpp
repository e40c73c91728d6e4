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
    const long long start = offset - offset % static_cast<long long>(kBlockSize);
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [start](const auto& b) { return b->start == start; });
    if (kept != m_kept.end()) {
        std::rotate(kept, kept + 1, m_kept.end()); // now the most recent
        return m_kept.back();
    }
    std::shared_ptr<const Block> block = Load(start);
    if (!block)
        return nullptr;
    if (m_kept.size() == kBlocksKept)
        m_kept.erase(m_kept.begin());
    m_kept.push_back(block);
    return block;
}

std::shared_ptr<const CachedFile::Block> CachedFile::Load(long long start)
{
    auto block = std::make_shared<Block>();
    block->start = start;
    block->data.resize(static_cast<size_t>(std::min<long long>(static_cast<long long>(kBlockSize), m_size - start)));
    ++m_systemReads;
    if (m_file.pubseekpos(start, std::ios::in) == std::streampos(-1))
        return nullptr;
    const auto got = m_file.sgetn(block->data.data(), static_cast<std::streamsize>(block->data.size()));
    if (got <= 0)
        return nullptr;
    block->data.resize(static_cast<size_t>(got));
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
