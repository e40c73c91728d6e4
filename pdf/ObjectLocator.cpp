/*
 * Scans a PDF in blocks for the last header of one object, then has PoDoFo parse the object at
 * that offset. ReadObjectFromFile uses a single stream for both the scan and the parser, so the
 * state the scan leaves on it has to be cleared in between. The returned object does not depend on
 * that stream, which closes on return.
 */
#include "ObjectLocator.h"

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

using namespace PoDoFo;

namespace {

bool IsDelimiterOrSpace(char c)
{
    return PdfTokenizer::IsWhitespace(c) || PdfTokenizer::IsDelimiter(c);
}

// Offset of the last "N G obj" header in the file.
std::optional<pdf_long> FindLastHeader(std::istream& file, const PdfReference& reference)
{
    const std::string header = std::to_string(reference.ObjectNumber()) + " " +
                               std::to_string(reference.GenerationNumber()) + " obj";
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> block(kChunk + header.size() + 1);
    std::optional<pdf_long> found;
    pdf_long blockStart = 0;
    size_t carried = 0;
    file.clear();
    file.seekg(0);
    while (file) {
        file.read(block.data() + carried, static_cast<std::streamsize>(kChunk));
        const size_t length = carried + static_cast<size_t>(file.gcount());
        if (length == carried)
            break;
        const std::string_view view(block.data(), length);
        for (size_t at = view.find(header); at != std::string_view::npos; at = view.find(header, at + 1)) {
            // A match must begin a token: a search for "1 0 obj" also hits position 1 of "11 0
            // obj", where the digit before it rules it out. Accepted matches overwrite earlier
            // ones, so the last definition wins.
            const bool startsToken = (blockStart == 0 && at == 0) || (at > 0 && IsDelimiterOrSpace(view[at - 1]));
            const size_t end = at + header.size();
            const bool endsToken = end == length || IsDelimiterOrSpace(view[end]);
            if (startsToken && endsToken)
                found = blockStart + static_cast<pdf_long>(at);
        }
        // Keep the tail so that a header split between blocks is still seen.
        carried = std::min(length, header.size() + 1);
        std::copy(block.data() + length - carried, block.data() + length, block.data());
        // With the header "12 0 obj" (8 bytes), 9 bytes are carried over, so a full first block of
        // 1048576 bytes moves blockStart to 1048567, the file offset of block[0].
        blockStart += static_cast<pdf_long>(length - carried);
    }
    return found;
}

} // namespace

std::unique_ptr<PdfObject> ReadObjectFromFile(const std::filesystem::path& path, const PdfReference& reference)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    const std::optional<pdf_long> offset = FindLastHeader(file, reference);
    if (!offset)
        return nullptr;
    // The scan normally ends by hitting the end of the file, and a stream in that failed state
    // would refuse the parser's reads.
    file.clear();
    try {
        PdfVecObjects scratch;
        const PdfRefCountedInputDevice device(new PdfInputDevice(&file));
        const PdfRefCountedBuffer buffer(4096);
        PdfParserObject parsed(&scratch, device, buffer, *offset);
        // Makes ParseFile read the content at once, while the local stream still exists.
        parsed.SetLoadOnDemand(false);
        parsed.ParseFile(nullptr);
        if (parsed.Reference() != reference)
            return nullptr;
        // A plain copy that no longer needs the file.
        return std::make_unique<PdfObject>(static_cast<const PdfVariant&>(parsed));
    } catch (const PdfError&) {
        return nullptr;
    }
}
