// How many bytes of stream data to read: the declared /Length when the
// data it gives ends where the stream does, otherwise up to the first
// "endstream" after the data (as qpdf reads it) or the input's end. A
// length that runs past the stream's own end never makes a reader take in
// the objects after it, or ask for bytes the input does not have.
#pragma once

#include <podofo/podofo.h>

#include <cstddef>
#include <string_view>

namespace heslovna::bytes {

// How many of the bytes before "endstream" (`before`: the last two, fewer
// when the data is shorter) are its end of line: CR LF, LF or CR.
inline size_t EndOfLineBefore(std::string_view before)
{
    if (before.size() >= 2 && before.substr(before.size() - 2) == "\r\n")
        return 2;
    return !before.empty() && (before.back() == '\n' || before.back() == '\r') ? 1 : 0;
}

// The data starts at `dataStart` of `device`; `declared` is its /Length.
// Only a length that overruns is corrected; one that stops short is left
// as declared. The device's position afterwards is unspecified.
long long BoundedStreamLength(PoDoFo::PdfInputDevice& device, long long dataStart, long long declared);

} // namespace heslovna::bytes
