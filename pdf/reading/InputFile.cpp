#include "InputFile.h"


#include <algorithm>

namespace heslovna {

namespace {

// Serves the view from the file's cached blocks and the view's own bytes,
// without copying: the get area is the block (or string) itself. It also
// keeps the read position itself: PoDoFo asks for it after nearly every
// token.
class ViewStreamBuffer : public std::streambuf
{
public:
    ViewStreamBuffer(std::shared_ptr<bytes::CachedFile> file, InputView view)
        : m_file(std::move(file)), m_view(std::move(view))
    {
        const long long size = m_file->Size();
        m_view.fileStart = std::clamp(m_view.fileStart, 0LL, size);
        m_view.fileEnd = m_view.fileEnd < 0 ? size : std::clamp(m_view.fileEnd, m_view.fileStart, size);
        m_fileEnd = m_view.ToView(m_view.fileEnd);
        m_total = m_fileEnd + static_cast<long long>(m_view.suffix.size());
    }

protected:
    int_type underflow() override
    {
        const long long position = m_start + (gptr() - eback());
        if (position >= m_total || !Show(position)) {
            m_start = std::min(position, m_total);
            m_block.reset();
            setg(nullptr, nullptr, nullptr);
            return traits_type::eof();
        }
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
            setg(eback(), eback() + (target - m_start), egptr()); // within what is shown: no reading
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
    // Makes the get area the piece of the view that holds `position`.
    bool Show(long long position)
    {
        const auto prefixSize = static_cast<long long>(m_view.prefix.size());
        if (position < prefixSize)
            return ShowBytes(m_view.prefix.data(), 0, prefixSize, position);
        if (position >= m_fileEnd)
            return ShowBytes(m_view.suffix.data(), m_fileEnd, m_total, position);
        const long long fileOffset = m_view.fileStart + position - prefixSize;
        m_block = m_file->BlockAt(fileOffset);
        if (!m_block)
            return false;
        // The view's part of the block: not before fileStart, not from fileEnd on.
        const long long first = std::max(m_block->start, m_view.fileStart);
        const long long viewOfBlock = m_view.ToView(m_block->start);
        const long long last = std::min(m_block->start + static_cast<long long>(m_block->data.size()), m_view.fileEnd);
        return ShowBytes(m_block->data.data(), viewOfBlock, m_view.ToView(last), position, m_view.ToView(first));
    }

    // Shows data[0, end - start) which is the view's [start, end).
    bool ShowBytes(const char* data, long long start, long long end, long long position, long long from = -1)
    {
        from = std::max(from, start);
        if (position < from || position >= end)
            return false;
        char* base = const_cast<char*>(data); // input only: the get area is never written
        setg(base + (from - start), base + (position - start), base + (end - start));
        m_start = from;
        return true;
    }

    std::shared_ptr<bytes::CachedFile> m_file;
    InputView m_view;
    long long m_fileEnd = 0; // view position where the file's bytes end
    long long m_total = 0;
    std::shared_ptr<const bytes::CachedFile::Block> m_block; // what the get area shows, when from the file
    long long m_start = 0;                                   // view position of eback()
};

class ViewStream : public std::istream
{
public:
    ViewStream(std::shared_ptr<bytes::CachedFile> file, InputView view)
        : std::istream(nullptr), m_buffer(std::move(file), std::move(view))
    {
        rdbuf(&m_buffer);
    }

private:
    ViewStreamBuffer m_buffer;
};

} // namespace

InputFile::InputFile(const std::filesystem::path& path)
    : m_path(path), m_file(std::make_shared<bytes::CachedFile>(path))
{
}

std::unique_ptr<std::istream> InputFile::Open(InputView view) const
{
    return std::make_unique<ViewStream>(m_file, std::move(view));
}

} // namespace heslovna
