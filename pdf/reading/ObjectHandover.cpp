#include "ObjectHandover.h"

#include "IncrementalUpdate.h"
#include "ObjectStreamMember.h"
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

// The objects standing at their table offsets under their own numbers;
// object streams only with `withContainers`.
std::vector<ObjectHandover::Entry> QualifyingObjects(const InputFile& input, const XrefChain& chain,
                                                     bool withContainers, size_t& damagedHeaders)
{
    const std::set<pdf_objnum> containers = ObjectStreamNumbers(chain);
    const std::optional<pdf_objnum> encryption = EncryptionDictionaryNumber(chain);
    std::vector<long long> starts;
    for (const auto& [number, entry] : chain.entries)
        if (entry.kind == XrefEntry::Kind::Direct)
            starts.push_back(entry.offset);
    std::sort(starts.begin(), starts.end());
    std::vector<ObjectHandover::Entry> objects;
    objects.reserve(chain.entries.size());
    for (const auto& [number, entry] : chain.entries) {
        if (entry.kind != XrefEntry::Kind::Direct || (!withContainers && containers.count(number)) ||
            number == encryption || entry.offset <= 0 || entry.offset >= input.Size())
            continue;
        const PdfReference reference(number, entry.generation);
        const std::optional<ValueStart> value = ValueOffset(input, entry.offset, reference);
        if (!value)
            continue;
        damagedHeaders += value->headerDamaged;
        const auto next = std::upper_bound(starts.begin(), starts.end(), entry.offset);
        objects.push_back({reference, value->offset, next == starts.end() ? input.Size() : *next});
    }
    objects.shrink_to_fit(); // kept for the whole reading; most may be in object streams
    return objects;
}

// The members the chain places in object streams, when every one of those
// streams is among `objects` (with generation 0, as streams' members need).
std::optional<std::vector<ObjectHandover::Member>> HandedOverMembers(const XrefChain& chain,
                                                                     const std::vector<ObjectHandover::Entry>& objects)
{
    std::set<pdf_objnum> listed;
    for (const ObjectHandover::Entry& entry : objects)
        if (entry.reference.GenerationNumber() == 0)
            listed.insert(entry.reference.ObjectNumber());
    std::vector<ObjectHandover::Member> members;
    for (const auto& [number, entry] : chain.entries) {
        if (entry.kind != XrefEntry::Kind::InStream)
            continue;
        if (!listed.count(entry.container) || entry.index < 0)
            return std::nullopt;
        members.push_back({number, entry.container, entry.index});
    }
    members.shrink_to_fit(); // kept for the whole reading
    return members;
}

// After a line break, "xref", one subsection per run of consecutive
// numbers, all free; then `tail`. Built in place: it is kept for the whole
// reading, 20 bytes for each object.
std::string UpdateMarkingFree(const std::vector<pdf_objnum>& numbers, const std::string& tail)
{
    std::string section = "\nxref\n";
    section.reserve(section.size() + numbers.size() * 20 + 64 + tail.size());
    for (size_t start = 0; start < numbers.size();) {
        size_t end = start + 1;
        while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1)
            ++end;
        section += std::to_string(numbers[start]) + " " + std::to_string(end - start) + "\n";
        for (size_t i = start; i < end; ++i)
            section += "0000000000 00001 f \n";
        start = end;
    }
    section += tail;
    return section;
}

std::vector<pdf_objnum> HandedOverNumbers(const ObjectHandover& handover)
{
    std::vector<pdf_objnum> numbers;
    numbers.reserve(handover.objects.size() + handover.members.size());
    for (const ObjectHandover::Entry& entry : handover.objects)
        numbers.push_back(entry.reference.ObjectNumber());
    for (const ObjectHandover::Member& member : handover.members)
        numbers.push_back(member.number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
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
    if (!chain.complete || !chain.trailer || !chain.trailer->IsDictionary())
        return std::nullopt;
    const PdfObject* encryption = chain.trailer->GetDictionary().GetKey(PdfName("Encrypt"));
    if (encryption && !encryption->IsReference())
        return std::nullopt; // a dictionary in the trailer: read as it is

    ObjectHandover handover;
    handover.objects = QualifyingObjects(input, chain, true, handover.damagedHeaders);
    if (std::optional<std::vector<ObjectHandover::Member>> members = HandedOverMembers(chain, handover.objects)) {
        handover.members = std::move(*members);
    } else if (chain.hybrid) {
        // Its table marks free what its stream puts in object streams: only
        // the chain, which reads both, says which objects those hold, and
        // the parser would take them from the streams themselves.
        return std::nullopt;
    } else {
        handover.damagedHeaders = 0;
        handover.objects = QualifyingObjects(input, chain, false, handover.damagedHeaders);
    }
    if (handover.objects.empty())
        return std::nullopt;
    const std::vector<pdf_objnum> numbers = HandedOverNumbers(handover);
    // The parser reads the update right after the file's last byte.
    const long long sectionOffset = input.Size() + 1;
    const std::string trailer = Trailer(chain, numbers.back());
    const std::string tail = trailer + "startxref\n" + std::to_string(sectionOffset) + "\n%%EOF\n";
    if (tail.size() > kTrailerRoom)
        return std::nullopt; // an identifier too long to stay in the parser's view
    handover.update = UpdateMarkingFree(numbers, tail);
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

namespace {

// Puts `added` (in number order) among the objects listed already, so that
// every object is appended rather than inserted: the listed ones are
// taken out from the end (cheap), then both are put back in order.
void MergeInOrder(PdfVecObjects& objects, std::vector<std::unique_ptr<PdfObject>> added)
{
    objects.Sort();
    std::vector<PdfObject*> listed;
    listed.reserve(objects.GetSize());
    while (objects.GetSize() > 0)
        listed.push_back(objects.RemoveObject(objects.end() - 1));
    std::reverse(listed.begin(), listed.end());
    auto next = listed.begin();
    for (std::unique_ptr<PdfObject>& object : added) {
        for (; next != listed.end() && (*next)->Reference() < object->Reference(); ++next)
            objects.push_back(*next);
        objects.push_back(object.release());
    }
    for (; next != listed.end(); ++next)
        objects.push_back(*next);
}

} // namespace

MemberReading ListHandedOverObjects(PdfVecObjects& objects, const ObjectHandover& handover,
                                    const PdfRefCountedInputDevice& device, const PdfObject& trailer,
                                    const ObjectDecryption* decryption, LoadedObjectLimit& limit, long long inputSize)
{
    const PdfRefCountedBuffer buffer(kTokenBuffer);
    std::vector<std::unique_ptr<PdfObject>> stored;
    stored.reserve(handover.objects.size());
    for (const ObjectHandover::Entry& entry : handover.objects) {
        auto object = std::make_unique<StoredObject>(&objects, entry.reference, device, buffer,
                                                     static_cast<pdf_long>(entry.valueOffset), decryption,
                                                     static_cast<pdf_long>(entry.extentEnd));
        if (decryption && !ReadsAsTheParserListsIt(*object, limit))
            objects.AddFreeObject(PdfReference(entry.reference.ObjectNumber(), 0));
        else
            stored.push_back(std::move(object));
    }
    MergeInOrder(objects, std::move(stored));
    std::vector<std::unique_ptr<PdfObject>> members;
    const MemberReading reading = ReadObjectStreamMembers(objects, handover.members, inputSize, members);
    if (reading != MemberReading::Read)
        return reading;
    MergeInOrder(objects, std::move(members));
    // As the parser does: an object stream has no place in a copy of its own.
    std::set<pdf_objnum> containers;
    for (const ObjectHandover::Member& member : handover.members)
        containers.insert(member.container);
    for (const pdf_objnum container : containers)
        delete objects.RemoveObject(PdfReference(container, 0), false);
    ReadCatalogAsTheParserDoes(objects, trailer);
    return reading;
}

} // namespace heslovna
