// What was handed to the system for a file: a CRC of its bytes in order
// and their count. Reading the file back must give the same, or something
// between the writer and the disk lost, cut or changed them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace heslovna {

struct ByteTally
{
    // CRC-32C where the processor computes it (several times faster than a
    // table), CRC-32 elsewhere: a tally is only compared with another made
    // in the same run.
    uint32_t crc = 0;
    uint64_t length = 0;

    void Add(const char* data, size_t count);
    bool operator==(const ByteTally& other) const { return crc == other.crc && length == other.length; }
    bool operator!=(const ByteTally& other) const { return !(*this == other); }
};

} // namespace heslovna
