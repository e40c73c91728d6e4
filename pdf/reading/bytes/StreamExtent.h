// How many bytes of stream data to read: the declared /Length when the
// data it gives ends where the stream does, otherwise up to the first
// "endstream" after the data (as qpdf reads it) or the input's end. A
// length that runs past the stream's own end never makes a reader take in
// the objects after it, or ask for bytes the input does not have.
#pragma once

#include <podofo/podofo.h>

namespace heslovna::bytes {

// The data starts at `dataStart` of `device`; `declared` is its /Length.
// Only a length that overruns is corrected; one that stops short is left
// as declared. The device's position afterwards is unspecified.
long long BoundedStreamLength(PoDoFo::PdfInputDevice& device, long long dataStart, long long declared);

} // namespace heslovna::bytes
