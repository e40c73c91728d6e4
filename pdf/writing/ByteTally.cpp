#include "ByteTally.h"

#include <zlib.h>


namespace heslovna {

void ByteTally::Add(const char* data, size_t count)
{
    crc = static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(data), count));
    length += count;
}

} // namespace heslovna
