// A PDF value read from its bytes by this program's own rules (Lexer.h),
// for checks that must not lean on the parser that wrote the file: dictionaries,
// arrays and "N G R" references are kept, and strings when asked for (as
// ISO 32000-1 7.3.4 reads them); names as values, numbers and keywords are
// only stepped over.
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
    enum class Kind { Dictionary, Array, Reference, String, Other };
    Kind kind = Kind::Other;
    std::string bytes; // a string's, its escapes decoded
    std::vector<std::pair<std::string, ParsedValue>> entries; // a dictionary's, names unescaped
    std::vector<ParsedValue> items;                           // an array's
    PoDoFo::PdfReference reference;

    // A dictionary's entry; nothing when there is none or this is no dictionary.
    const ParsedValue* Entry(std::string_view key) const;
    ParsedValue* Entry(std::string_view key)
    {
        return const_cast<ParsedValue*>(static_cast<const ParsedValue&>(*this).Entry(key));
    }
};

// The value an object's bytes hold after "N G obj" (which must be there,
// with the number given); nothing when they do not read as one, or nest
// deeper than `maxDepth`.
std::optional<ParsedValue> ParseObjectValue(std::string_view bytes, const PoDoFo::PdfReference& reference,
                                            int maxDepth = 256);

// The value at the start of `bytes` (as after "N G obj" or a key), its
// strings kept: a literal string's escapes and line breaks read as the
// format defines them, where PoDoFo's tokenizer drops a character after an
// undefined escape and keeps a line break as it stands.
std::optional<ParsedValue> ParseValueWithStrings(std::string_view bytes, int maxDepth = 256);

} // namespace heslovna::bytes
