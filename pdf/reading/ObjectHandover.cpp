#include "ObjectHandover.h"

#include "IncrementalUpdate.h"
#include "StoredObject.h"
#include "bytes/DamagedObjectHeader.h"
#include "bytes/ObjectSyntax.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace heslovna {

using namespace PoDoFo;

namespace {

// The parser looks for the trailer in the last 512 bytes it reads.
constexpr size_t kTrailerRoom = 400;
constexpr size_t kTokenBuffer = 4096; // as the parser's own

std::set<pdf_objnum> ObjectStreamContainers(const XrefChain& chain)
{
    std::set<pdf_objnum> containers;
    for (const auto& [number, entry] : chain.entries)
        if (entry.kind == XrefEntry::Kind::InStream)
            containers.insert(entry.container);
    return containers;
}

// The parser reads the encryption dictionary itself, before any object.
std::optional<pdf_objnum> EncryptionDictionaryNumber(const XrefChain& chain)
{
    const PdfObject* named = chain.trailer->GetDictionary().GetKey(PdfName("Encrypt"));
    if (named && named->IsReference())
        return named->GetReference().ObjectNumber();
    return std::nullopt;
}

struct ValueStart
{
    long long offset = 0;
    bool headerDamaged = false;
};

// Where the value of the object the table places at `offset` starts: after
// its own header, or after one a stray byte spoilt, which the parser would
// refuse and a rebuilt table would not find (the value itself reads as any).
std::optional<ValueStart> ValueOffset(const InputFile& input, long long offset, const PdfReference& reference)
{
    const std::optional<bytes::ObjectHeader> header = bytes::HeaderStartingAt(input.Bytes(), offset);
    if (header)
        return header->reference == reference ? std::optional<ValueStart>({header->valueOffset, false}) : std::nullopt;
    if (const std::optional<long long> value = bytes::ValueAfterDamagedHeader(input.Bytes(), offset, reference))
        return ValueStart{*value, true};
    return std::nullopt;
}

std::vector<ObjectHandover::Entry> QualifyingObjects(const InputFile& input, const XrefChain& chain,
                                                     size_t& damagedHeaders)
{
    const std::set<pdf_objnum> containers = ObjectStreamContainers(chain);
    const std::optional<pdf_objnum> encryption = EncryptionDictionaryNumber(chain);
    std::vector<long long> starts;
    for (const auto& [number, entry] : chain.entries)
        if (entry.kind == XrefEntry::Kind::Direct)
            starts.push_back(entry.offset);
    std::sort(starts.begin(), starts.end());
    std::vector<ObjectHandover::Entry> objects;
    objects.reserve(chain.entries.size());
    for (const auto& [number, entry] : chain.entries) {
        if (entry.kind != XrefEntry::Kind::Direct || containers.count(number) || number == encryption ||
            entry.offset <= 0 || entry.offset >= input.Size())
            continue;
        const PdfReference reference(number, entry.generation);
        const std::optional<ValueStart> value = ValueOffset(input, entry.offset, reference);
        if (!value)
            continue;
        damagedHeaders += value->headerDamaged;
        const auto next = std::upper_bound(starts.begin(), starts.end(), entry.offset);
        objects.push_back({reference, value->offset, next == starts.end() ? input.Size() : *next});
    }
    return objects;
}

// "xref", one subsection per run of consecutive numbers, all free.
std::string FreeSection(const std::vector<ObjectHandover::Entry>& objects)
{
    std::string section = "xref\n";
    for (size_t start = 0; start < objects.size();) {
        size_t end = start + 1;
        while (end < objects.size() &&
               objects[end].reference.ObjectNumber() == objects[end - 1].reference.ObjectNumber() + 1)
            ++end;
        section += std::to_string(objects[start].reference.ObjectNumber()) + " " + std::to_string(end - start) + "\n";
        for (size_t i = start; i < end; ++i)
            section += "0000000000 00001 f \n";
        start = end;
    }
    return section;
}

std::string Trailer(const XrefChain& chain, pdf_objnum highest)
{
    PdfDictionary trailer;
    for (const char* key : {"Root", "Info", "ID", "Encrypt"})
        if (const PdfObject* value = chain.trailer->GetDictionary().GetKey(PdfName(key)))
            trailer.AddKey(PdfName(key), *value);
    pdf_int64 size = static_cast<pdf_int64>(highest) + 1;
    if (const PdfObject* declared = chain.trailer->GetDictionary().GetKey(PdfName::KeySize);
        declared && declared->IsNumber())
        size = std::max(size, declared->GetNumber());
    trailer.AddKey(PdfName::KeySize, size);
    trailer.AddKey(PdfName("Prev"), static_cast<pdf_int64>(chain.newestSection));
    return "trailer\n" + Serialized(PdfObject(trailer)) + "\n";
}

// As PoDoFo's parser looks for the catalog's /Version; throws as it does.
void ReadCatalogAsTheParserDoes(PdfVecObjects& objects, const PdfObject& trailer)
{
    if (!trailer.IsDictionary())
        return;
    const PdfObject* root = trailer.GetDictionary().GetKey(PdfName("Root"));
    PdfObject* catalog = root && root->IsReference() ? objects.GetObject(root->GetReference()) : nullptr;
    if (catalog && catalog->IsDictionary() && catalog->GetDictionary().HasKey(PdfName("Version")))
        catalog->MustGetIndirectKey(PdfName("Version"));
}

} // namespace

std::optional<ObjectHandover> PlanObjectHandover(const InputFile& input, const XrefChain& chain)
{
    // In a hybrid file an object stream may hold objects the table says are
    // free: which objects stream objects hold is not known for certain.
    if (!chain.complete || chain.hybrid || !chain.trailer || !chain.trailer->IsDictionary())
        return std::nullopt;
    const PdfObject* encryption = chain.trailer->GetDictionary().GetKey(PdfName("Encrypt"));
    if (encryption && !encryption->IsReference())
        return std::nullopt; // a dictionary in the trailer: read as it is

    ObjectHandover handover;
    handover.objects = QualifyingObjects(input, chain, handover.damagedHeaders);
    if (handover.objects.empty())
        return std::nullopt;
    // The parser reads the update right after the file's last byte.
    const long long sectionOffset = input.Size() + 1;
    const std::string trailer = Trailer(chain, handover.objects.back().reference.ObjectNumber());
    const std::string tail = trailer + "startxref\n" + std::to_string(sectionOffset) + "\n%%EOF\n";
    if (tail.size() > kTrailerRoom)
        return std::nullopt; // an identifier too long to stay in the parser's view
    handover.update = "\n" + FreeSection(handover.objects) + tail;
    return handover;
}

namespace {

// The parser lists an object of an encrypted document only once its value
// reads (it reads each one to find cross-reference streams) and shows one
// that does not as free; the value stays read as far as `limit` allows.
bool ReadsAsTheParserListsIt(StoredObject& object, LoadedObjectLimit& limit)
{
    try {
        static_cast<void>(object.IsDictionary());
    } catch (const PdfError&) {
        return false;
    }
    limit.Loaded(object);
    return true;
}

} // namespace

void ListHandedOverObjects(PdfVecObjects& objects, const ObjectHandover& handover, const PdfRefCountedInputDevice& device,
                           const PdfObject& trailer, const ObjectDecryption* decryption, LoadedObjectLimit& limit)
{
    // Taken out from the end (cheap), then merged in order, so that every
    // object is appended rather than inserted.
    objects.Sort();
    std::vector<PdfObject*> listed;
    while (objects.GetSize() > 0)
        listed.push_back(objects.RemoveObject(objects.end() - 1));
    std::reverse(listed.begin(), listed.end());

    const PdfRefCountedBuffer buffer(kTokenBuffer);
    auto parsers = listed.begin();
    for (const ObjectHandover::Entry& entry : handover.objects) {
        for (; parsers != listed.end() && (*parsers)->Reference() < entry.reference; ++parsers)
            objects.push_back(*parsers);
        auto stored = std::make_unique<StoredObject>(&objects, entry.reference, device, buffer,
                                                     static_cast<pdf_long>(entry.valueOffset), decryption,
                                                     static_cast<pdf_long>(entry.extentEnd));
        if (decryption && !ReadsAsTheParserListsIt(*stored, limit))
            objects.AddFreeObject(PdfReference(entry.reference.ObjectNumber(), 0));
        else
            objects.push_back(stored.release());
    }
    for (; parsers != listed.end(); ++parsers)
        objects.push_back(*parsers);
    ReadCatalogAsTheParserDoes(objects, trailer);
}

} // namespace heslovna
