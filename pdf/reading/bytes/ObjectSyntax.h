// The few pieces of PDF syntax the byte-level readers need before (or
// instead of) PoDoFo's parser: an "N G R" reference and the "N G obj"
// headers of a whole file, found in one pass.
#pragma once

#include "CachedFile.h"

#include <podofo/podofo.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace heslovna::bytes {

namespace syntax_detail {

enum : unsigned char { kWhitespace = 1, kDelimiter = 2 };

// One lookup per byte: the lexers ask this of every byte they read.
constexpr std::array<unsigned char, 256> CharacterClasses()
{
    std::array<unsigned char, 256> classes{};
    for (const unsigned char c : {' ', '\n', '\r', '\t', '\f', '\0'})
        classes[c] = kWhitespace;
    for (const unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
        classes[c] = kDelimiter;
    return classes;
}

inline constexpr std::array<unsigned char, 256> kCharacterClasses = CharacterClasses();

} // namespace syntax_detail

inline bool IsWhitespace(char c)
{
    return syntax_detail::kCharacterClasses[static_cast<unsigned char>(c)] == syntax_detail::kWhitespace;
}

inline bool IsDelimiterOrWhitespace(char c)
{
    return syntax_detail::kCharacterClasses[static_cast<unsigned char>(c)] != 0;
}

// A hex digit's value; -1 for any other character.
inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "N G R" at the start of `text` (whitespace before it is skipped), ending
// where the text ends or at a delimiter or whitespace.
std::optional<PoDoFo::PdfReference> ParseReference(std::string_view text);

struct ObjectHeader
{
    long long offset = 0;      // of the object number's first digit
    long long valueOffset = 0; // right after "obj"
    PoDoFo::PdfReference reference;
};

// The "N G obj" header whose "obj" keyword starts at `keywordOffset`, if
// the bytes there form one.
std::optional<ObjectHeader> HeaderAt(CachedFile& file, long long keywordOffset);

// The "N G obj" header that starts at `offset` itself (no blanks or
// comments before it), if the bytes there form one.
std::optional<ObjectHeader> HeaderStartingAt(CachedFile& file, long long offset);

// Every "N G obj" header in the file (wherever it stands, strings and
// streams included), in file order.
std::vector<ObjectHeader> FindObjectHeaders(CachedFile& file);

} // namespace heslovna::bytes
