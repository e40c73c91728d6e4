// A file opened once and read in blocks, the most recent megabyte of which
// is kept in memory. PoDoFo reads a byte at a time and walks backwards
// (looking for "%%EOF", for a keyword before an offset), so every read must
// be served from memory where it can: a block is read from the system once,
// whichever direction the readers go. Reading on from a block, forwards or
// backwards, reads a large block; a jump elsewhere (to one object's
// dictionary, as a walk over the document does) reads a small one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace heslovna::bytes {

class CachedFile
{
public:
    static constexpr size_t kBlockSize = 1 << 16;
    static constexpr size_t kSmallBlockSize = 1 << 12;
    static constexpr size_t kBytesKept = 16 * kBlockSize;

    struct Block
    {
        explicit Block(size_t size) : capacity(size), bytes(new char[size]) {}
        long long start = 0;       // file offset of data()[0]
        std::string_view data;     // at most capacity long
        size_t capacity;
        std::unique_ptr<char[]> bytes; // what data views
    };

    // Throws std::system_error when the file cannot be opened.
    explicit CachedFile(const std::filesystem::path& path);
    CachedFile(const CachedFile&) = delete;
    CachedFile& operator=(const CachedFile&) = delete;

    // The size when it was opened.
    long long Size() const { return m_size; }

    // The block holding `offset`; nothing at or beyond the end (or when the
    // system fails to read it). The block stays valid while it is held.
    std::shared_ptr<const Block> BlockAt(long long offset);

    // Copies up to `length` bytes from `offset`; the number copied.
    size_t Read(long long offset, char* out, size_t length);

    // How many times the system was asked for bytes.
    long long SystemReads() const { return m_systemReads; }

    // Calls `consume(data, length, offset)` for the whole file in order,
    // one block at a time, until it returns false.
    template <typename Consumer>
    void ForEachBlock(Consumer&& consume)
    {
        for (long long at = 0; at < m_size;) {
            const std::shared_ptr<const Block> block = BlockAt(at);
            if (!block)
                return;
            const auto skipped = static_cast<size_t>(at - block->start);
            if (!consume(block->data.data() + skipped, block->data.size() - skipped, at))
                return;
            at = block->start + static_cast<long long>(block->data.size());
        }
    }

private:
    // Where the block to read for `offset` starts, and how long it is.
    std::pair<long long, size_t> BlockFor(long long offset) const;
    std::shared_ptr<const Block> Load(long long start, size_t length);
    // An evicted block no reader holds any more, or a new one.
    std::shared_ptr<Block> FreeBlock(size_t length);
    // Evicts the least recently used blocks until `length` more fit.
    void MakeRoom(size_t length);

    std::filebuf m_file;
    long long m_size = 0;
    long long m_systemReads = 0;
    std::vector<std::shared_ptr<const Block>> m_kept; // most recently used last
    size_t m_keptBytes = 0;
    long long m_lastStart = -1; // of the block read last
    long long m_lastEnd = -1;
    std::shared_ptr<Block> m_spare;
};

} // namespace heslovna::bytes
