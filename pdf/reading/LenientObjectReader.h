// Reads the value of a damaged object the way lenient readers do: tokens
// that make no sense are dropped, a dictionary key without a value gets
// null, strings and containers left open are closed. The result is valid
// PDF syntax for PoDoFo's strict parser.
#pragma once

#include <podofo/podofo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace heslovna {

struct LenientValue
{
    std::string text; // the value, repaired
    size_t end = 0;   // where reading stopped in the input
    bool complete = true; // every string and container was closed in the input
};

// Nothing when no value at all can be read from the start of `text`.
std::optional<LenientValue> ReadLenientValue(std::string_view text);

// The repaired text as PoDoFo's parser reads it; nothing when it does not.
std::unique_ptr<PoDoFo::PdfVariant> ParseRepairedValue(std::string_view text);

} // namespace heslovna
