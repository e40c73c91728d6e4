// Finds every occurrence of a keyword in bytes fed in pieces, also one
// split between two pieces. Offsets are those of the whole input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace heslovna::bytes {

class KeywordFinder
{
public:
    explicit KeywordFinder(std::string keyword) : m_keyword(std::move(keyword)) {}

    // `data` starts at `offset` of the input, right after the previous
    // piece; `found(offset)` is called with the offset of each occurrence.
    template <typename Found>
    void Feed(const char* data, size_t length, long long offset, Found&& found)
    {
        // An occurrence starting in the carried tail is completed here.
        const std::string window = m_tail + std::string(data, std::min(length, m_keyword.size() - 1));
        const long long windowStart = offset - static_cast<long long>(m_tail.size());
        for (size_t at = window.find(m_keyword); at != std::string::npos && at < m_tail.size();
             at = window.find(m_keyword, at + 1))
            found(windowStart + static_cast<long long>(at));
        const std::string_view piece(data, length);
        for (size_t at = piece.find(m_keyword); at != std::string_view::npos; at = piece.find(m_keyword, at + 1))
            found(offset + static_cast<long long>(at));
        Carry(window, piece);
    }

private:
    void Carry(const std::string& window, std::string_view piece)
    {
        const size_t keep = m_keyword.size() - 1;
        if (piece.size() >= keep)
            m_tail.assign(piece.substr(piece.size() - keep));
        else
            m_tail = window.substr(window.size() - std::min(window.size(), keep));
    }

    std::string m_keyword;
    std::string m_tail; // the last keyword length - 1 bytes fed
};

} // namespace heslovna::bytes
