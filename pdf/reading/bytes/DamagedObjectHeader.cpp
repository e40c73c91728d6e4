#include "DamagedObjectHeader.h"

#include "ObjectSyntax.h"

#include <string>
#include <string_view>

namespace heslovna::bytes {

std::optional<long long> ValueAfterDamagedHeader(CachedFile& file, long long offset,
                                                 const PoDoFo::PdfReference& expected)
{
    // The object ends a line before it (or starts the file): a table entry
    // that points into the middle of something does not qualify.
    char before = '\n';
    if (offset > 0 && (file.Read(offset - 1, &before, 1) != 1 || (before != '\n' && before != '\r')))
        return std::nullopt;
    const std::string wanted = std::to_string(expected.ObjectNumber()) + " " +
                               std::to_string(expected.GenerationNumber()) + " obj";
    // The header and the byte after it, which separates it from the value.
    std::string found(wanted.size() + 1, '\0');
    if (file.Read(offset, found.data(), found.size()) != found.size())
        return std::nullopt;
    size_t differing = 0;
    for (size_t i = 0; i < wanted.size(); ++i)
        differing += found[i] != wanted[i];
    const bool separated = IsDelimiterOrWhitespace(found.back());
    if (differing + (separated ? 0 : 1) != 1)
        return std::nullopt; // an intact header is read as such; two faults are too many
    // A spoilt separator is no part of the value.
    return offset + static_cast<long long>(wanted.size() + (separated ? 0 : 1));
}

} // namespace heslovna::bytes
