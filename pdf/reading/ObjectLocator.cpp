#include "ObjectLocator.h"

#include <cctype>
#include <string>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

bool IsDelimiterOrSpace(char c)
{
    return PdfTokenizer::IsWhitespace(c) || PdfTokenizer::IsDelimiter(c);
}

// Offsets of every "N G obj" header in the file.
std::vector<pdf_long> FindHeaders(std::istream& file, const PdfReference& reference)
{
    const std::string header = std::to_string(reference.ObjectNumber()) + " " +
                               std::to_string(reference.GenerationNumber()) + " obj";
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> block(kChunk + header.size() + 1);
    std::vector<pdf_long> found;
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
            const bool startsToken = (blockStart == 0 && at == 0) || (at > 0 && IsDelimiterOrSpace(view[at - 1]));
            const size_t end = at + header.size();
            const bool endsToken = end == length || IsDelimiterOrSpace(view[end]);
            const pdf_long offset = blockStart + static_cast<pdf_long>(at);
            if (startsToken && endsToken && (found.empty() || found.back() != offset))
                found.push_back(offset);
        }
        // Keep the tail so that a header split between blocks is still seen.
        carried = std::min(length, header.size() + 1);
        std::copy(block.data() + length - carried, block.data() + length, block.data());
        blockStart += static_cast<pdf_long>(length - carried);
    }
    return found;
}

} // namespace

std::unique_ptr<PdfParserObject> ParseObjectAt(std::istream& file, PdfVecObjects& owner, pdf_long offset,
                                               bool bareValue)
{
    file.clear();
    const PdfRefCountedInputDevice device(new PdfInputDevice(&file));
    const PdfRefCountedBuffer buffer(4096);
    auto parsed = std::make_unique<PdfParserObject>(&owner, device, buffer, offset);
    parsed->SetLoadOnDemand(false);
    parsed->ParseFile(nullptr, bareValue);
    if (!bareValue && parsed->HasStreamToParse())
        parsed->GetStream(); // while the caller's file is certainly open
    return parsed;
}

std::vector<std::unique_ptr<PdfObject>> ReadObjectDefinitions(const InputFile& input,
                                                              const PdfReference& reference)
{
    std::vector<std::unique_ptr<PdfObject>> definitions;
    const std::unique_ptr<std::istream> stream = input.Open();
    std::istream& file = *stream;
    PdfVecObjects scratch;
    for (const pdf_long offset : FindHeaders(file, reference)) {
        try {
            const std::unique_ptr<PdfParserObject> parsed = ParseObjectAt(file, scratch, offset, false);
            if (parsed->Reference() == reference) // a plain copy that no longer needs the file
                definitions.push_back(std::make_unique<PdfObject>(static_cast<const PdfVariant&>(*parsed)));
        } catch (const PdfError&) {
        }
    }
    return definitions;
}

std::unique_ptr<PdfObject> TakeLastDictionaryWithKey(std::vector<std::unique_ptr<PdfObject>>& definitions,
                                                     const char* key)
{
    for (auto it = definitions.rbegin(); it != definitions.rend(); ++it)
        if ((*it)->IsDictionary() && (*it)->GetDictionary().HasKey(PdfName(key)))
            return std::move(*it);
    return nullptr;
}

} // namespace heslovna
