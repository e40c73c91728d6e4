// Flate decoding that cannot be made to produce gigabytes from kilobytes:
// every stream, and everything decoded from one input together, is held
// to a limit set by the input's size, under a hard ceiling. A reader that
// meets the limit refuses the input instead of decoding further.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace heslovna::bytes {

class InflateBudget
{
public:
    // Limits for what may be decoded from an input of `inputSize` bytes.
    static InflateBudget ForInput(long long inputSize);
    InflateBudget(size_t perStream, size_t total) : m_perStream(perStream), m_left(total) {}

    size_t PerStream() const { return m_perStream; }
    size_t Left() const { return m_left; }
    // How much one stream may still produce.
    size_t StreamLimit() const { return m_perStream < m_left ? m_perStream : m_left; }
    void Spend(size_t bytes) { m_left -= bytes < m_left ? bytes : m_left; }

private:
    size_t m_perStream;
    size_t m_left;
};

struct Inflated
{
    enum class Status
    {
        Complete,  // the data ended as zlib data ends
        Damaged,   // it stopped on bad or missing data; `data` is what decoded
        OverLimit, // it would produce more than the budget allows
    } status = Status::Damaged;
    std::string data;
};

// Decodes zlib (FlateDecode) data, charging the output to `budget`.
Inflated InflateCapped(std::string_view compressed, InflateBudget& budget);

// Decodes `layers` FlateDecode layers in turn (a /Filter array of them);
// each layer's output is charged. Stops at the first layer that does not
// complete.
Inflated InflateLayers(std::string_view compressed, int layers, InflateBudget& budget);

} // namespace heslovna::bytes
