#include "StructureRecorder.h"

#include <algorithm>

namespace heslovna::bytes {

bool StructureRecorder::Continues(long long offset) const
{
    return m_start >= 0 && offset == m_start + static_cast<long long>(m_piece.size());
}

void StructureRecorder::Structure(long long offset, const char* data, size_t length)
{
    if (m_full || length == 0)
        return;
    if (!Continues(offset)) {
        Close();
        m_start = offset;
    }
    m_streamInPiece = 0;
    Append(data, length);
}

void StructureRecorder::StreamData(long long offset, const char* data, size_t length)
{
    if (m_full || !Continues(offset))
        return; // a long stream's data, dropped already
    if (m_streamInPiece + length <= kShortStream) {
        m_streamInPiece += length;
        Append(data, length);
        return;
    }
    // A long stream: the piece keeps the first bytes of its data, which a
    // parser reads to see where the keyword "stream" ends.
    if (m_streamInPiece > kStreamHead)
        m_piece.resize(m_piece.size() - (m_streamInPiece - kStreamHead));
    else
        Append(data, kStreamHead - m_streamInPiece);
    Close();
}

void StructureRecorder::Append(const char* data, size_t length)
{
    const size_t room = m_file.StructureRoom();
    const size_t used = m_piece.size() + CachedFile::kStructurePieceCost;
    const size_t fits = room > used ? room - used : 0;
    m_piece.append(data, std::min(length, fits));
    if (length > fits) {
        Close(); // what fits, and nothing after it
        m_full = true;
    }
}

void StructureRecorder::Close()
{
    if (m_start >= 0 && !m_piece.empty())
        m_full = !m_file.KeepStructure(m_start, m_piece) || m_full;
    m_start = -1;
    m_piece.clear();
    m_streamInPiece = 0;
}

} // namespace heslovna::bytes
