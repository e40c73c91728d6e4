/*
 * Inflates zlib data while bounding how much memory the output may take. The budget's two limits
 * are derived from an input size, and each decoding reads its stream limit before it starts and
 * charges what it produced when it ends. Nested compression is undone one layer at a time against
 * the same budget, so intermediate output counts too.
 */
#include "CappedInflate.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace heslovna::bytes {

namespace {

constexpr long long kMiB = 1 << 20;
// Text compresses some ten times, object streams of a real document rarely
// more than thirty: these ratios leave room, the ceilings bound memory.
constexpr long long kPerStreamRatio = 64;
constexpr long long kPerStreamFloor = 16 * kMiB;
constexpr long long kPerStreamCeiling = 64 * kMiB;
constexpr long long kTotalRatio = 128;
constexpr long long kTotalFloor = 32 * kMiB;
constexpr long long kTotalCeiling = 1024 * kMiB;

// Dividing before comparing keeps the product from overflowing. With the per-stream figures, an
// input of 512 KiB gives 32 MiB, one of 100 KiB is raised to the 16 MiB floor, and anything over 1
// MiB gets the 64 MiB ceiling.
size_t Limit(long long inputSize, long long ratio, long long floor, long long ceiling)
{
    const long long scaled = inputSize > ceiling / ratio ? ceiling : inputSize * ratio;
    return static_cast<size_t>(std::clamp(scaled, floor, ceiling));
}

} // namespace

InflateBudget InflateBudget::ForInput(long long inputSize)
{
    return InflateBudget(Limit(inputSize, kPerStreamRatio, kPerStreamFloor, kPerStreamCeiling),
                         Limit(inputSize, kTotalRatio, kTotalFloor, kTotalCeiling));
}

namespace {

// Ends the zlib stream however decoding ends.
class InflateStream
{
public:
    InflateStream() { m_ready = inflateInit(&m_stream) == Z_OK; }
    ~InflateStream()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    bool Ready() const { return m_ready; }
    z_stream& Get() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

} // namespace

Inflated InflateCapped(std::string_view compressed, InflateBudget& budget)
{
    Inflated result;
    InflateStream stream;
    if (!stream.Ready())
        return result;
    z_stream& zs = stream.Get();
    const size_t limit = budget.StreamLimit();
    std::vector<char> out(1 << 16);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(std::min<size_t>(compressed.size(), UINT32_MAX));
    int status = Z_OK;
    while (status == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        status = inflate(&zs, Z_NO_FLUSH);
        const size_t got = out.size() - zs.avail_out;
        // Tested before appending, so the result never grows past the limit; the pieces decoded
        // earlier stay in it.
        if (result.data.size() + got > limit) {
            result.status = Inflated::Status::OverLimit;
            break;
        }
        result.data.append(out.data(), got);
        if (got == 0 && status == Z_BUF_ERROR)
            break;
    }
    // Input that ends early stops the loop with Z_BUF_ERROR and counts as damaged, with the bytes
    // decoded so far kept.
    if (result.status != Inflated::Status::OverLimit)
        result.status = status == Z_STREAM_END ? Inflated::Status::Complete : Inflated::Status::Damaged;
    budget.Spend(result.data.size());
    return result;
}

// Stops at the first layer that is not complete and returns that layer's status and partial
// output. Zero layers give the input back as complete.
Inflated InflateLayers(std::string_view compressed, int layers, InflateBudget& budget)
{
    Inflated result{Inflated::Status::Complete, std::string(compressed)};
    for (int layer = 0; layer < layers && result.status == Inflated::Status::Complete; ++layer)
        result = InflateCapped(result.data, budget);
    return result;
}

} // namespace heslovna::bytes
