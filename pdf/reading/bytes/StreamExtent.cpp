#include "StreamExtent.h"

#include "KeywordFinder.h"
#include "ObjectSyntax.h"

#include <algorithm>
#include <string>

namespace heslovna::bytes {

namespace {

constexpr char kEndKeyword[] = "endstream";
constexpr size_t kChunk = 1 << 16;

std::string ReadAt(PoDoFo::PdfInputDevice& device, long long at, size_t length)
{
    std::string bytes(length, '\0');
    device.Clear();
    device.Seek(at);
    const std::streamoff got = device.Read(bytes.data(), static_cast<std::streamsize>(length));
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    device.Clear();
    return bytes;
}

bool EndstreamAt(PoDoFo::PdfInputDevice& device, long long at)
{
    const std::string after = ReadAt(device, at, 24);
    size_t keyword = 0;
    while (keyword < after.size() && IsWhitespace(after[keyword]))
        ++keyword;
    return after.compare(keyword, sizeof kEndKeyword - 1, kEndKeyword) == 0;
}

// The first "endstream" from `from` on, looking no further than `limit`
// (the keyword may start just before it); -1 when there is none.
long long FirstEndstream(PoDoFo::PdfInputDevice& device, long long from, long long limit)
{
    KeywordFinder finder(kEndKeyword);
    long long found = -1;
    for (long long at = from; at <= limit && found < 0; at += static_cast<long long>(kChunk)) {
        const std::string chunk = ReadAt(device, at, kChunk);
        finder.Feed(chunk.data(), chunk.size(), at, [&](long long offset) {
            if (found < 0)
                found = offset;
        });
        if (chunk.size() < kChunk)
            break;
    }
    return found;
}

// The data before the end of line that precedes "endstream" at `keyword`.
long long DataEndBefore(PoDoFo::PdfInputDevice& device, long long dataStart, long long keyword)
{
    const long long from = std::max(dataStart, keyword - 2);
    const std::string before = ReadAt(device, from, static_cast<size_t>(keyword - from));
    return keyword - static_cast<long long>(EndOfLineBefore(before));
}

} // namespace

long long BoundedStreamLength(PoDoFo::PdfInputDevice& device, long long dataStart, long long declared)
{
    if (declared <= 0)
        return declared;
    device.Clear();
    device.Seek(0, std::ios_base::end);
    const long long available = std::max(0LL, static_cast<long long>(device.Tell()) - dataStart);
    if (declared <= available && EndstreamAt(device, dataStart + declared))
        return declared; // the usual case: one small read
    const long long limit = std::min(declared, available);
    const long long keyword = FirstEndstream(device, dataStart, dataStart + limit);
    if (keyword >= 0 && keyword < dataStart + limit)
        return DataEndBefore(device, dataStart, keyword) - dataStart;
    return limit;
}

} // namespace heslovna::bytes
