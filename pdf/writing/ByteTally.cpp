/*
 * Carries a checksum and a byte count on over successive blocks, with the processor's CRC-32C
 * instruction where it exists and zlib's CRC-32 otherwise. The choice holds for the whole run, and
 * how the data is split into blocks does not change the result.
 */
#include "ByteTally.h"

#include <zlib.h>

#include <cstring>

namespace heslovna {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define HESLOVNA_CRC32C 1

// SSE 4.2's crc32 instruction, eight bytes at a time.
__attribute__((target("sse4.2"))) uint32_t Crc32c(uint32_t crc, const char* data, size_t count)
{
    // Inverted here and again on return, so one block's result can start the next.
    uint64_t state = ~crc;
    for (; count >= 8; data += 8, count -= 8) {
        uint64_t word;
        // Copied because `data` may not be aligned for a 64-bit read.
        std::memcpy(&word, data, sizeof word);
        state = __builtin_ia32_crc32di(state, word);
    }
    auto narrow = static_cast<uint32_t>(state);
    for (; count > 0; ++data, --count)
        narrow = __builtin_ia32_crc32qi(narrow, static_cast<unsigned char>(*data));
    return ~narrow;
}

bool ProcessorHasCrc32c()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.2") != 0;
    }();
    return has;
}
#endif

} // namespace

void ByteTally::Add(const char* data, size_t count)
{
    length += count;
#ifdef HESLOVNA_CRC32C
    if (ProcessorHasCrc32c()) {
        crc = Crc32c(crc, data, count);
        return;
    }
#endif
    crc = static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(data), count));
}

} // namespace heslovna
