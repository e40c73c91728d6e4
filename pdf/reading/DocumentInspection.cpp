#include "DocumentInspection.h"

#include "ContentCheck.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr int kMaxReferenceChain = 32;
constexpr int kMaxTreeDepth = 256;

const PdfObject* DictionaryEntry(PdfVecObjects& objects, const PdfObject* dictionary, const char* key)
{
    if (!dictionary || !dictionary->IsDictionary())
        return nullptr;
    return Resolve(objects, dictionary->GetDictionary().GetKey(PdfName(key)));
}

bool CountLeaves(PdfVecObjects& objects, const PdfObject* node, int depth, std::set<PdfReference>& visited,
                 long& count)
{
    if (!node || !node->IsDictionary() || depth > kMaxTreeDepth)
        return false;
    const PdfObject* kids = DictionaryEntry(objects, node, "Kids");
    if (!kids) {
        ++count;
        return true;
    }
    if (!kids->IsArray())
        return false;
    for (const PdfObject& kid : kids->GetArray()) {
        if (kid.IsReference() && !visited.insert(kid.GetReference()).second)
            return false; // a page tree must not loop
        if (!CountLeaves(objects, Resolve(objects, &kid), depth + 1, visited, count))
            return false;
    }
    return true;
}

PdfVersionNumber ParseVersion(const std::string& text)
{
    if (text.size() < 3 || text[1] != '.' || !isdigit(static_cast<unsigned char>(text[0])) ||
        !isdigit(static_cast<unsigned char>(text[2])))
        return 0;
    return (text[0] - '0') * 10 + (text[2] - '0');
}

PdfVersionNumber HeaderVersion(const InputFile& file)
{
    const std::unique_ptr<std::istream> stream = file.Open();
    std::istream& in = *stream;
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    const size_t at = head.find("%PDF-");
    return at == std::string::npos ? 0 : ParseVersion(head.substr(at + 5, 3));
}

} // namespace

const PdfObject* Resolve(PdfVecObjects& objects, const PdfObject* object)
{
    for (int step = 0; object && object->IsReference(); ++step) {
        if (step == kMaxReferenceChain)
            return nullptr;
        object = objects.GetObject(object->GetReference());
    }
    return object;
}

std::optional<long> CountPages(PdfVecObjects& objects, const PdfObject& trailer)
{
    const PdfObject* pages = DictionaryEntry(objects, DictionaryEntry(objects, &trailer, "Root"), "Pages");
    std::set<PdfReference> visited;
    long count = 0;
    if (!pages || !DictionaryEntry(objects, pages, "Kids") || !CountLeaves(objects, pages, 0, visited, count))
        return std::nullopt;
    return count;
}

std::optional<long> DeclaredPageCount(PdfVecObjects& objects, const PdfObject& trailer)
{
    const PdfObject* count =
        DictionaryEntry(objects, DictionaryEntry(objects, DictionaryEntry(objects, &trailer, "Root"), "Pages"), "Count");
    if (!count || !count->IsNumber())
        return std::nullopt;
    return static_cast<long>(count->GetNumber());
}

size_t CountLostReferences(PdfVecObjects& objects, const PdfObject& trailer)
{
    std::set<PdfReference> seen;
    std::vector<std::pair<const PdfObject*, int>> pending; // value and nesting depth
    size_t lost = 0;
    for (const char* key : {"Root", "Info"})
        if (const PdfObject* entry = trailer.GetDictionary().GetKey(PdfName(key)))
            pending.emplace_back(entry, 0);
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (depth > kMaxTreeDepth)
            continue;
        try {
            if (value->IsReference()) {
                if (!seen.insert(value->GetReference()).second)
                    continue;
                const PdfObject* target = objects.GetObject(value->GetReference());
                if (!target) {
                    ++lost;
                    continue;
                }
                target->GetDataType(); // reads an object loaded on demand
                pending.emplace_back(target, 0);
            } else if (value->IsArray()) {
                for (const PdfObject& item : value->GetArray())
                    pending.emplace_back(&item, depth + 1);
            } else if (value->IsDictionary()) {
                for (const auto& entry : value->GetDictionary().GetKeys())
                    pending.emplace_back(entry.second, depth + 1);
            }
        } catch (const PdfError&) {
            ++lost;
        }
    }
    return lost;
}

namespace {

enum class ContentDemand
{
    Present,
    Decodes,
    ReadsAsContent,
};

// Whether a page's content stream is there and meets the demand.
bool StreamReadable(PdfVecObjects& objects, const PdfObject* value, ContentDemand demand)
{
    const PdfObject* object = Resolve(objects, value);
    if (!object)
        return !value || !value->IsReference(); // a reference to nothing: the content is gone
    if (!object->IsDictionary() || !object->HasStream())
        return object->IsNull(); // damage left something else where the content was
    if (demand == ContentDemand::Present)
        return true;
    char* data = nullptr;
    pdf_long length = 0;
    const_cast<PdfObject*>(object)->GetStream()->GetFilteredCopy(&data, &length);
    const std::unique_ptr<char, decltype(&podofo_free)> decoded(data, &podofo_free);
    return demand == ContentDemand::Decodes || ReadsAsContent(std::string_view(data, static_cast<size_t>(length)));
}

bool ContentsReadable(PdfVecObjects& objects, const PdfObject* node, int depth, std::set<PdfReference>& visited,
                      ContentDemand demand)
{
    if (!node || !node->IsDictionary() || depth > kMaxTreeDepth)
        return true;
    const PdfObject* kids = DictionaryEntry(objects, node, "Kids");
    if (!kids) {
        const PdfObject* contents = node->GetDictionary().GetKey(PdfName("Contents"));
        const PdfObject* resolved = Resolve(objects, contents);
        if (resolved && resolved->IsArray()) {
            for (const PdfObject& part : resolved->GetArray())
                if (!StreamReadable(objects, &part, demand))
                    return false;
            return true;
        }
        return StreamReadable(objects, contents, demand);
    }
    if (!kids->IsArray())
        return true;
    for (const PdfObject& kid : kids->GetArray()) {
        if (kid.IsReference() && !visited.insert(kid.GetReference()).second)
            continue;
        if (!ContentsReadable(objects, Resolve(objects, &kid), depth + 1, visited, demand))
            return false;
    }
    return true;
}

bool PageContentsReadable(PdfVecObjects& objects, const PdfObject& trailer, ContentDemand demand)
{
    try {
        std::set<PdfReference> visited;
        return ContentsReadable(objects, DictionaryEntry(objects, DictionaryEntry(objects, &trailer, "Root"), "Pages"), 0,
                                visited, demand);
    } catch (const PdfError&) {
        return false;
    }
}

} // namespace

bool PageContentsPresent(PdfVecObjects& objects, const PdfObject& trailer)
{
    return PageContentsReadable(objects, trailer, ContentDemand::Present);
}

bool PageContentsDecode(PdfVecObjects& objects, const PdfObject& trailer)
{
    return PageContentsReadable(objects, trailer, ContentDemand::Decodes);
}

bool PageContentsReadAsContent(PdfVecObjects& objects, const PdfObject& trailer)
{
    return PageContentsReadable(objects, trailer, ContentDemand::ReadsAsContent);
}

PdfVersionNumber DeclaredVersion(const InputFile& file, PdfVecObjects& objects, const PdfObject& trailer)
{
    PdfVersionNumber version = HeaderVersion(file);
    const PdfObject* catalogVersion = DictionaryEntry(objects, DictionaryEntry(objects, &trailer, "Root"), "Version");
    if (catalogVersion && catalogVersion->IsName()) {
        const PdfVersionNumber fromCatalog = ParseVersion(catalogVersion->GetName().GetName());
        if (fromCatalog > version)
            version = fromCatalog;
    }
    return version;
}

} // namespace heslovna
