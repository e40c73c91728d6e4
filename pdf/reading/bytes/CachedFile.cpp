/*
 * Serves bytes of an open file from two stores in memory: a list of recent blocks ordered by use,
 * and a map of kept pieces ordered by file offset. Read goes through BlockAt, which asks the list,
 * then the map, then the file. What is read from the file joins the list, after older blocks have
 * made way. The bounds of the last read are remembered, and the next offset compared with them
 * decides how much is read. All this state changes without a lock, even on a lookup, so calls on
 * one object must not overlap.
 */
#include "CachedFile.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace heslovna::bytes {

CachedFile::CachedFile(const std::filesystem::path& path) : m_file(path)
{
}

std::shared_ptr<const CachedFile::Block> CachedFile::BlockAt(long long offset)
{
    if (offset < 0 || offset >= Size())
        return nullptr;
    // The recent blocks first: a reader reading on stays in them.
    if (std::shared_ptr<const Block> recent = RecentAt(offset))
        return recent;
    if (std::shared_ptr<const Block> structure = KeptStructureAt(offset)) {
        // Reading on from it (into a stream's data) reads a large block.
        m_lastStart = structure->start;
        // BlockFor compares the next offset with this end, so going on past the piece counts as
        // reading forwards, not as a jump.
        m_lastEnd = structure->start + static_cast<long long>(structure->data.size());
        return structure;
    }
    return Loaded(offset);
}

// Passes over the kept structure, so a walk over the whole file advances by blocks and not by
// small pieces.
std::shared_ptr<const CachedFile::Block> CachedFile::CachedOrLoaded(long long offset)
{
    if (offset < 0 || offset >= Size())
        return nullptr;
    if (std::shared_ptr<const Block> recent = RecentAt(offset))
        return recent;
    return Loaded(offset);
}

std::shared_ptr<const CachedFile::Block> CachedFile::RecentAt(long long offset)
{
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [offset](const auto& b) {
        return b->start <= offset && offset - b->start < static_cast<long long>(b->data.size());
    });
    if (kept == m_kept.end())
        return nullptr;
    // With A, B, C kept and A hit, the order becomes B, C, A; the iterator then points at B, hence
    // back() below.
    std::rotate(kept, kept + 1, m_kept.end()); // now the most recent
    return m_kept.back();
}

std::shared_ptr<const CachedFile::Block> CachedFile::Loaded(long long offset)
{
    const auto [start, length] = BlockFor(offset);
    // Comes before Load, so that the memory of an evicted block can take the new bytes.
    MakeRoom(length);
    std::shared_ptr<const Block> block = Load(start, length);
    if (block) {
        m_kept.push_back(block);
        // The capacity is counted, not the length asked for: a small read may land in a large
        // spare buffer, and MakeRoom subtracts the same figure.
        m_keptBytes += block->capacity;
    }
    return block;
}

std::shared_ptr<const CachedFile::Block> CachedFile::KeptStructureAt(long long offset) const
{
    // Pieces never overlap, so only the last one starting at or before the offset can hold it.
    auto after = m_structure.upper_bound(offset);
    if (after == m_structure.begin())
        return nullptr;
    const std::shared_ptr<const Block>& block = std::prev(after)->second;
    return offset - block->start < static_cast<long long>(block->data.size()) ? block : nullptr;
}

bool CachedFile::KeepStructure(long long start, std::string_view bytes)
{
    const size_t cost = bytes.size() + kStructurePieceCost;
    if (bytes.empty() || cost > StructureRoom())
        return false;
    const auto end = start + static_cast<long long>(bytes.size());
    // An overlap is either a piece holding `start` or one starting before `end`. With 100 to 199
    // kept, 150 to 249 meets the first test and 50 to 120 the second; neither is stored, not even
    // in part.
    const auto after = m_structure.lower_bound(start);
    if (KeptStructureAt(start) || (after != m_structure.end() && after->first < end))
        return true; // kept already
    auto block = std::make_shared<Block>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block->bytes.get());
    block->start = start;
    block->data = std::string_view(block->bytes.get(), bytes.size());
    m_structure.emplace(start, std::move(block));
    m_structureCost += cost;
    return true;
}

void CachedFile::ForgetStructure()
{
    m_structure.clear();
    m_structureCost = kStructureBudget; // nothing more is kept either
}

void CachedFile::MakeRoom(size_t length)
{
    // A use count of 1 means that only the list holds the block, so its buffer may be overwritten.
    // The larger of the spare and the evicted block is retained.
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
    if (offset == m_lastEnd)
        return {offset, kBlockSize}; // reading on forwards (also from kept structure, which ends anywhere)
    if (smallStart == m_lastEnd)
        return {smallStart, kBlockSize}; // reading on forwards, a few bytes skipped
    // The new block ends where the last one starts, so they meet without overlapping: after a
    // block at 10000, offset 9000 reads 0 to 9999.
    if (offset < m_lastStart && offset >= m_lastStart - small) {
        const long long start = std::max(0LL, m_lastStart - large); // reading on backwards
        return {start, static_cast<size_t>(m_lastStart - start)};
    }
    return {smallStart, kSmallBlockSize}; // a jump
}

std::shared_ptr<CachedFile::Block> CachedFile::FreeBlock(size_t length)
{
    // Moving empties m_spare, so the buffer is never handed out twice.
    if (m_spare && m_spare->capacity >= length)
        return std::move(m_spare);
    return std::make_shared<Block>(length);
}

std::shared_ptr<const CachedFile::Block> CachedFile::Load(long long start, size_t length)
{
    ++m_systemReads;
    std::shared_ptr<Block> block = FreeBlock(length);
    const auto wanted = std::min<long long>(static_cast<long long>(length), Size() - start);
    const long long got = m_file.ReadAt(start, block->bytes.get(), static_cast<size_t>(wanted));
    // The last bounds stay as they were, so a failed read does not affect the size of the next.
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
        // A short read can end before the offset asked for; stopping here keeps the subtraction
        // below from wrapping.
        if (from >= block->data.size())
            break;
        const size_t n = std::min(length - copied, block->data.size() - from);
        std::memcpy(out + copied, block->data.data() + from, n);
        copied += n;
    }
    return copied;
}

} // namespace heslovna::bytes
