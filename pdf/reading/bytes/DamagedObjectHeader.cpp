#include "DamagedObjectHeader.h"

#include "ObjectSyntax.h"

#include <array>
#include <string>
#include <string_view>

namespace heslovna::bytes {

namespace {

constexpr size_t kHeaderRoom = 40; // two numbers, blanks and "obj"

// How many bytes `word` differs in from `wanted`; more than one when the
// lengths differ.
size_t DifferingBytes(std::string_view word, std::string_view wanted)
{
    if (word.size() != wanted.size())
        return 2;
    size_t differing = 0;
    for (size_t i = 0; i < word.size(); ++i)
        differing += word[i] != wanted[i];
    return differing;
}

} // namespace

std::optional<long long> ValueAfterDamagedHeader(CachedFile& file, long long offset,
                                                 const PoDoFo::PdfReference& expected)
{
    // The object ends a line before it (or starts the file): a table entry
    // that points into the middle of something does not qualify.
    char before = '\n';
    if (offset > 0 && (file.Read(offset - 1, &before, 1) != 1 || (before != '\n' && before != '\r')))
        return std::nullopt;
    char bytes[kHeaderRoom];
    const std::string_view text(bytes, file.Read(offset, bytes, sizeof bytes));
    std::array<std::string_view, 3> words;
    size_t at = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const bool keyword = i + 1 == words.size();
        const size_t from = at;
        // The value may follow the keyword without a blank ("obj<<").
        while (at < text.size() && !(keyword ? IsDelimiterOrWhitespace(text[at]) : IsWhitespace(text[at])))
            ++at;
        words[i] = text.substr(from, at - from);
        if (words[i].empty() || at >= text.size())
            return std::nullopt;
        if (keyword)
            break;
        if (text[at] != ' ')
            return std::nullopt; // a header keeps its words on one line
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    const std::array<std::string, 3> wanted = {std::to_string(expected.ObjectNumber()),
                                               std::to_string(expected.GenerationNumber()), "obj"};
    size_t damaged = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const size_t differing = DifferingBytes(words[i], wanted[i]);
        if (differing > 1)
            return std::nullopt;
        damaged += differing;
    }
    if (damaged != 1)
        return std::nullopt; // an intact header is read as such; two faults are too many
    return offset + static_cast<long long>(at);
}

} // namespace heslovna::bytes
