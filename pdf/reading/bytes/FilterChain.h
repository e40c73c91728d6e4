// A stream's filter chain decoded under the input's decode budget, whatever
// the filters: every stage's output is charged, so no chain of cheap
// filters (Flate under ASCIIHex under Flate, run-length under LZW…) makes
// gigabytes from kilobytes. Used before any decoder without a limit (ours
// or PoDoFo's) is given the data, and where the data itself is needed.
#pragma once

#include "CappedInflate.h"

#include <podofo/podofo.h>

#include <string>
#include <string_view>
#include <vector>

namespace heslovna::bytes {

struct DecodedChain
{
    enum class Status
    {
        Complete,    // every filter decoded its input to its end
        Damaged,     // a filter stopped on bad data
        OverLimit,   // the budget would be exceeded
        Unsupported, // a filter we do not decode (images); data is the input to it
        // A filter before the last stopped on bad data: a more lenient
        // decoder (PoDoFo's reads on) gives the later ones other input, of
        // a size not known here.
        Undecided,
    } status = Status::Damaged;
    std::string data; // before any predictor (which never lengthens it)
};

// The filter names of a stream dictionary's /Filter (a name or an array of
// names, abbreviations included), in the order they are applied to decode.
std::vector<std::string> FilterNames(const PoDoFo::PdfDictionary& dictionary);
// The same from a dictionary's text, for scanners that have no parsed one.
std::vector<std::string> FilterNames(std::string_view dictionaryText);

// Decodes `data` through `filters`, charging every stage to `budget`.
DecodedChain DecodeChain(std::string_view data, const std::vector<std::string>& filters, InflateBudget& budget);

// Whether any decoder (PoDoFo's too) stays within the budget on data that
// decoded so: known only when the chain completed, or stopped in its last
// filter.
inline bool KnownWithinBudget(const DecodedChain& decoded)
{
    return decoded.status == DecodedChain::Status::Complete || decoded.status == DecodedChain::Status::Damaged;
}

// A stream object's data as a reader gets it (with PoDoFo applying any
// predictor), decoded only after its chain decoded within `budget`.
// Complete gives the stream's decoded data, Damaged what decodes of it.
DecodedChain DecodeStreamData(const PoDoFo::PdfObject& stream, InflateBudget& budget);

} // namespace heslovna::bytes
