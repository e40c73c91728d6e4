// A file opened once and read in blocks, the most recent half megabyte of
// which is kept in memory. PoDoFo reads a byte at a time and walks backwards
// (looking for "%%EOF", for a keyword before an offset), so every read must
// be served from memory where it can: a block is read from the system once,
// whichever direction the readers go. Reading on from a block, forwards or
// backwards, reads a large block; a jump elsewhere (to one object's
// dictionary, as a walk over the document does) reads a small one.
//
// Besides, the bytes between a file's large streams (its dictionaries, the
// table, small streams) can be kept for as long as the file is open, up to
// a budget, as the first pass over the file meets them: the parser and the
// walks over the document then jump from dictionary to dictionary without
// asking the system again.
#pragma once

#include "PositionalFile.h"

#include <cstddef>
#include <filesystem>
#include <map>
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
    static constexpr size_t kBytesKept = 8 * kBlockSize;
    // What kept structure may take, with the cost of each piece's upkeep.
    static constexpr size_t kStructureBudget = 1 << 20;
    static constexpr size_t kStructurePieceCost = 96;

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
    long long Size() const { return m_file.Size(); }
    bool UnchangedSinceOpened() const { return m_file.UnchangedSinceOpened(); }

    // The block holding `offset`; nothing at or beyond the end (or when the
    // system fails to read it). The block stays valid while it is held.
    std::shared_ptr<const Block> BlockAt(long long offset);

    // Copies up to `length` bytes from `offset`; the number copied.
    size_t Read(long long offset, char* out, size_t length);

    // Keeps `bytes`, the file's own from `start` on, while the file is open;
    // false (and nothing kept) when they do not fit the budget left. Bytes
    // that overlap ones kept already are not kept twice.
    bool KeepStructure(long long start, std::string_view bytes);
    // What is left of the budget.
    size_t StructureRoom() const { return kStructureBudget - m_structureCost; }
    // Lets the kept structure go (readers holding a piece keep it): once
    // the document is read, writing needs its memory more.
    void ForgetStructure();

    // How many times the system was asked for bytes.
    long long SystemReads() const { return m_systemReads; }

    // Calls `consume(data, length, offset)` for the whole file in order,
    // one block at a time, until it returns false.
    template <typename Consumer>
    void ForEachBlock(Consumer&& consume)
    {
        for (long long at = 0; at < Size();) {
            const std::shared_ptr<const Block> block = CachedOrLoaded(at);
            if (!block)
                return;
            const auto skipped = static_cast<size_t>(at - block->start);
            if (!consume(block->data.data() + skipped, block->data.size() - skipped, at))
                return;
            at = block->start + static_cast<long long>(block->data.size());
        }
    }

private:
    // The block holding `offset` among the recent ones, or one read now.
    std::shared_ptr<const Block> CachedOrLoaded(long long offset);
    // The recent block holding `offset`, now the most recent; or nothing.
    std::shared_ptr<const Block> RecentAt(long long offset);
    // The block holding `offset` read now, among the recent ones.
    std::shared_ptr<const Block> Loaded(long long offset);
    // The kept structure holding `offset`, if any.
    std::shared_ptr<const Block> KeptStructureAt(long long offset) const;
    // Where the block to read for `offset` starts, and how long it is.
    std::pair<long long, size_t> BlockFor(long long offset) const;
    std::shared_ptr<const Block> Load(long long start, size_t length);
    // An evicted block no reader holds any more, or a new one.
    std::shared_ptr<Block> FreeBlock(size_t length);
    // Evicts the least recently used blocks until `length` more fit.
    void MakeRoom(size_t length);

    PositionalFile m_file;
    long long m_systemReads = 0;
    std::vector<std::shared_ptr<const Block>> m_kept; // most recently used last
    size_t m_keptBytes = 0;
    long long m_lastStart = -1; // of the block read last
    long long m_lastEnd = -1;
    std::shared_ptr<Block> m_spare;
    std::map<long long, std::shared_ptr<const Block>> m_structure; // by start
    size_t m_structureCost = 0;
};

} // namespace heslovna::bytes
