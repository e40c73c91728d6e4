#include "ObjectSyntax.h"

#include "KeywordFinder.h"

#include <cctype>

namespace heslovna::bytes {

using PoDoFo::PdfReference;

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Parses up to `maxDigits` digits; the value, or nothing.
std::optional<unsigned long> Number(std::string_view digits, size_t maxDigits)
{
    // An empty run means that no digit stood where a number was needed; refusing it here lets the
    // callers pass on whatever they scanned. The digits themselves are not checked, so the text
    // must hold nothing else.
    if (digits.empty() || digits.size() > maxDigits)
        return std::nullopt;
    unsigned long value = 0;
    for (const char c : digits)
        value = value * 10 + static_cast<unsigned long>(c - '0');
    return value;
}

std::optional<PdfReference> MakeReference(std::optional<unsigned long> number, std::optional<unsigned long> generation)
{
    // The ranges are tested before the casts narrow the values: generation 65536 would otherwise
    // turn into 0 and name a different object.
    if (!number || !generation || *number > 0x7fffffffUL || *generation > 65535UL)
        return std::nullopt;
    return PdfReference(static_cast<unsigned>(*number), static_cast<PoDoFo::pdf_uint16>(*generation));
}

// Reads "digits whitespace" backwards from `end`: the start of the digits.
size_t DigitsBefore(std::string_view text, size_t end)
{
    size_t at = end;
    while (at > 0 && IsDigit(text[at - 1]))
        --at;
    return at;
}

// Gives `end` back when no whitespace stands before it, which is how HeaderAt notices a missing
// gap.
size_t WhitespaceBefore(std::string_view text, size_t end)
{
    size_t at = end;
    while (at > 0 && IsWhitespace(text[at - 1]))
        --at;
    return at;
}

// Two numbers of full length take 15 of these bytes, which leaves 33 for the whitespace around
// them and the character before.
constexpr size_t kHeaderLookBehind = 48;
constexpr size_t kMaxNumberDigits = 10;
constexpr size_t kMaxGenerationDigits = 5;

} // namespace

std::optional<PdfReference> ParseReference(std::string_view text)
{
    // Both lambdas move this one position, so the order in which they are called is the grammar.
    // For "12 0 R/Type" it stops after 12, after 0 and after R, where the slash ends the keyword.
    size_t at = 0;
    const auto skipWhitespace = [&] {
        const size_t from = at;
        while (at < text.size() && IsWhitespace(text[at]))
            ++at;
        return at > from;
    };
    const auto digits = [&] {
        const size_t from = at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        return text.substr(from, at - from);
    };
    skipWhitespace();
    const std::optional<unsigned long> number = Number(digits(), kMaxNumberDigits);
    if (!skipWhitespace())
        return std::nullopt;
    const std::optional<unsigned long> generation = Number(digits(), kMaxGenerationDigits);
    if (!skipWhitespace() || at >= text.size() || text[at] != 'R')
        return std::nullopt;
    ++at;
    if (at < text.size() && !IsDelimiterOrWhitespace(text[at]))
        return std::nullopt; // a longer word, not the keyword R
    return MakeReference(number, generation);
}

std::optional<ObjectHeader> HeaderAt(CachedFile& file, long long keywordOffset)
{
    char after = ' ';
    // When no byte can be read after the keyword it counts as a whole word here, whereas
    // HeaderStartingAt refuses a keyword that ends the file.
    if (file.Read(keywordOffset + 3, &after, 1) == 1 && !IsDelimiterOrWhitespace(after))
        return std::nullopt; // "object", "objects"...
    const long long from = std::max(0LL, keywordOffset - static_cast<long long>(kHeaderLookBehind));
    std::string before(static_cast<size_t>(keywordOffset - from), '\0');
    before.resize(file.Read(from, before.data(), before.size()));
    const std::string_view text(before);
    // Walks back from the keyword. For a file starting with a line feed and "12 0 obj", the
    // keyword is at 6, the generation covers 4 to 5, the number 1 to 3, and the header's offset is
    // 1.
    const size_t generationEnd = WhitespaceBefore(text, text.size());
    if (generationEnd == text.size())
        return std::nullopt; // "endobj", "3 0obj"
    const size_t generationStart = DigitsBefore(text, generationEnd);
    const size_t numberEnd = WhitespaceBefore(text, generationStart);
    // Also catches a missing generation: with a word before the keyword, neither digits nor
    // whitespace are stepped over and the two positions are equal.
    if (numberEnd == generationStart)
        return std::nullopt;
    const size_t numberStart = DigitsBefore(text, numberEnd);
    // Digits that reach the front of the window may go on before it, so they are accepted there
    // only if the window starts where the file does. Otherwise the tail of a longer number could
    // pass for an object number.
    const bool startsToken = numberStart > 0 ? IsDelimiterOrWhitespace(text[numberStart - 1]) : from == 0;
    if (!startsToken)
        return std::nullopt;
    const std::optional<PdfReference> reference =
        MakeReference(Number(text.substr(numberStart, numberEnd - numberStart), kMaxNumberDigits),
                      Number(text.substr(generationStart, generationEnd - generationStart), kMaxGenerationDigits));
    if (!reference)
        return std::nullopt;
    return ObjectHeader{from + static_cast<long long>(numberStart), keywordOffset + 3, *reference};
}

std::optional<ObjectHeader> HeaderStartingAt(CachedFile& file, long long offset)
{
    // Two numbers of at most 10 and 5 digits, blanks, "obj" and what follows.
    char bytes[40];
    const std::string_view text(bytes, file.Read(offset, bytes, sizeof bytes));
    size_t at = 0;
    const auto digits = [&] {
        const size_t from = at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        return text.substr(from, at - from);
    };
    const auto blanks = [&] {
        const size_t from = at;
        while (at < text.size() && IsWhitespace(text[at]))
            ++at;
        return at > from;
    };
    const std::optional<unsigned long> number = Number(digits(), kMaxNumberDigits);
    if (!blanks())
        return std::nullopt;
    const std::optional<unsigned long> generation = Number(digits(), kMaxGenerationDigits);
    // The position is at most the text's size, so substr cannot throw; at the very end it gives an
    // empty piece, which is not "obj".
    if (!blanks() || text.substr(at, 3) != "obj")
        return std::nullopt;
    at += 3;
    if (at >= text.size() || !IsDelimiterOrWhitespace(text[at]))
        return std::nullopt; // "object", or the file ends
    const std::optional<PdfReference> reference = MakeReference(number, generation);
    if (!reference)
        return std::nullopt;
    // For "7 0 obj<<" at offset 100 the value offset is 107, the first "<".
    return ObjectHeader{offset, offset + static_cast<long long>(at), *reference};
}

std::vector<ObjectHeader> FindObjectHeaders(CachedFile& file)
{
    std::vector<ObjectHeader> headers;
    // Lives outside the callback because it carries the last two bytes of a block into the next,
    // to find an "obj" split between them.
    KeywordFinder finder("obj");
    std::vector<long long> keywords;
    file.ForEachBlock([&](const char* data, size_t length, long long offset) {
        // The hits of a block are collected first and HeaderAt reads the file afterwards, so no
        // search is running over `data` during those reads. The hits come in rising order, which
        // keeps the headers in file order.
        keywords.clear();
        finder.Feed(data, length, offset, [&](long long at) { keywords.push_back(at); });
        for (const long long at : keywords)
            if (std::optional<ObjectHeader> header = HeaderAt(file, at))
                headers.push_back(*header);
        return true;
    });
    return headers;
}

} // namespace heslovna::bytes
