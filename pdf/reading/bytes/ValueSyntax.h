// A PDF value read from its bytes by this program's own rules, for checks
// that must not lean on the parser that wrote the file: dictionaries,
// arrays and "N G R" references are kept; strings, names as values,
// numbers and keywords are only stepped over.
#pragma once

#include <podofo/podofo.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace heslovna::bytes {

struct ParsedValue
{
    enum class Kind { Dictionary, Array, Reference, Other };
    Kind kind = Kind::Other;
    std::vector<std::pair<std::string, ParsedValue>> entries; // a dictionary's, names unescaped
    std::vector<ParsedValue> items;                           // an array's
    PoDoFo::PdfReference reference;

    // A dictionary's entry; nothing when there is none or this is no dictionary.
    const ParsedValue* Entry(std::string_view key) const;
};

// The value an object's bytes hold after "N G obj" (which must be there,
// with the number given); nothing when they do not read as one, or nest
// deeper than `maxDepth`.
std::optional<ParsedValue> ParseObjectValue(std::string_view bytes, const PoDoFo::PdfReference& reference,
                                            int maxDepth = 256);

} // namespace heslovna::bytes
