// Hands the bytes between a file's large streams to the file's cache as a
// pass over the file meets them (CachedFile::KeepStructure). The pass tells
// which bytes are stream data; a short stream stays in the piece around it,
// a long one ends the piece a few bytes into its data.
#pragma once

#include "CachedFile.h"

#include <string>

namespace heslovna::bytes {

class StructureRecorder
{
public:
    static constexpr size_t kShortStream = 1024;
    static constexpr size_t kStreamHead = 16;

    explicit StructureRecorder(CachedFile& file) : m_file(file) {}

    // Bytes outside stream data, from `offset` on.
    void Structure(long long offset, const char* data, size_t length);
    // Bytes of one stream's data (its "endstream" included), from `offset`
    // on; a stream's data comes after Structure() and may come in pieces.
    void StreamData(long long offset, const char* data, size_t length);
    // Hands over the last piece.
    void Finish() { Close(); }

private:
    // Whether `offset` continues the piece being collected.
    bool Continues(long long offset) const;
    // Adds to the piece what the budget leaves room for; past that, the
    // recording ends.
    void Append(const char* data, size_t length);
    // Hands the piece to the file; a piece the budget cannot hold ends the recording.
    void Close();

    CachedFile& m_file;
    long long m_start = -1; // of the piece being collected; none when negative
    std::string m_piece;
    size_t m_streamInPiece = 0; // bytes of the current stream held in the piece
    bool m_full = false;
};

} // namespace heslovna::bytes
