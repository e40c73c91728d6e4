/*
 * Keeps the decoded data of an object stream once, shared by its members, and parses a member out
 * of it whenever its value is needed. A member's traits are taken from an earlier parse and handed
 * to the PackedObject constructor, which files its references in the shared data. From then on the
 * object moves between unread and read: DelayedLoadImpl parses it, Release forgets it, and the
 * questions a walk or the writer asks can be answered while it is unread.
 */
#include "PackedObject.h"

#include "DocumentInspection.h"
#include "LoadState.h"
#include "MemberTraitsScan.h"
#include "StringRelexing.h"
#include "security/SignatureContents.h"

#include <limits>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr size_t kTokenBuffer = 4096; // as the parser's own

// Decoded data grows as it is inflated; kept as long as its members, it
// should not keep the room it grew into.
std::string Fitted(std::string data)
{
    data.shrink_to_fit();
    return data;
}

} // namespace

PackedData::View::View(std::string& data)
{
    // The get area is the string itself, so the string must neither change nor move while the view
    // exists.
    setg(data.data(), data.data(), data.data() + data.size());
}

PackedData::View::pos_type PackedData::View::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                     std::ios_base::openmode)
{
    const off_type base = direction == std::ios_base::beg ? 0
                          : direction == std::ios_base::cur ? gptr() - eback()
                                                            : egptr() - eback();
    const off_type target = base + offset;
    // The end itself is a valid position. With 10 bytes and the reader at 4, an offset of 6 from
    // there gives 10 and is accepted; 7 gives 11 and fails without moving.
    if (target < 0 || target > egptr() - eback())
        return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

PackedData::View::pos_type PackedData::View::seekpos(pos_type position, std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

// Each member is built on the one before it, in the order the class declares them: the view points
// into m_data, the stream reads the view and the device reads the stream. Reordering the
// declarations would break this.
PackedData::PackedData(std::string data)
    : m_data(Fitted(std::move(data)))
    , m_view(m_data)
    , m_stream(&m_view)
    , m_device(new PdfInputDevice(&m_stream))
{
}

std::optional<PackedData::Parsed> PackedData::Parse(size_t from, size_t length, PdfVariant& value) const
{
    // Written as a subtraction because from + length could wrap around. With 10 bytes, from 8 and
    // length 5, 5 > 2 refuses the range.
    if (from > m_data.size() || length > m_data.size() - from)
        return std::nullopt;
    try {
        // All parses share this one device. An earlier one that ran into the end may have left its
        // stream in a failed state, which has to go before the seek. Parses of the same data must
        // not overlap, since each moves the common position.
        m_device.Device()->Clear();
        m_device.Device()->Seek(static_cast<std::streamoff>(from));
        // The tokenizer's buffer for this parse only: kept with each of a
        // document's thousand object streams it would take 4 MB.
        const PdfRefCountedBuffer buffer(kTokenBuffer);
        PdfTokenizer tokenizer(m_device, buffer);
        tokenizer.GetNextVariant(value, nullptr);
        // Unknown (0) when the parser ran into the data's end.
        const std::streamoff end = m_device.Device()->Tell();
        const std::string_view member = std::string_view(m_data).substr(from, length);
        Parsed parsed;
        // Positions count from the start of the whole data: a member at 100 whose value ends at
        // 142 took 42 bytes. A failed Tell is negative and gives 0.
        parsed.valueLength = end > static_cast<std::streamoff>(from) ? static_cast<size_t>(end) - from : 0;
        parsed.relexed = MayReadOtherwise(member);
        // When the second reading gives nothing, the tokenizer's strings stay, but `relexed`
        // remains true, so TraitsOf still will not offer the bytes for writing as they are.
        if (parsed.relexed)
            if (const std::optional<bytes::ParsedValue> lexed = bytes::ParseValueWithStrings(member))
                UseLexedStrings(value, *lexed, nullptr, PdfReference());
        return parsed;
    } catch (const PdfError& e) {
        // Running out of memory says nothing about the member, so it is passed on rather than
        // reported as a value that does not parse.
        if (e.GetError() == ePdfError_OutOfMemory)
            throw;
        return std::nullopt;
    }
}

uint32_t PackedData::AddReferences(const std::vector<PdfReference>& references)
{
    // An index and not a pointer, because later additions may move the vector. With 5 references
    // held, adding 3 returns 5 and the run is 5 to 7.
    const auto first = static_cast<uint32_t>(m_references.size());
    for (const PdfReference& reference : references)
        m_references.push_back({reference.ObjectNumber(), reference.GenerationNumber()});
    return first;
}

MemberTraits TraitsOfValue(const PdfObject& value)
{
    MemberTraits traits;
    CollectReferences(value, traits.references);
    traits.signature = IsSignatureDictionary(value);
    if (value.IsDictionary()) {
        const PdfDictionary& dictionary = value.GetDictionary();
        const bool kids = dictionary.HasKey(PdfName("Kids"));
        traits.mayBeField = dictionary.HasKey(PdfName("FT")) || kids || dictionary.HasKey(PdfName("Parent"));
        traits.leaf = !kids;
        traits.annotations = dictionary.HasKey(PdfName("Annots"));
    } else {
        // mayBeField starts out true, so it has to be cleared here for numbers, strings, arrays
        // and the like.
        traits.mayBeField = value.IsReference();
    }
    return traits;
}

MemberTraits TraitsOf(const PdfObject& value, std::string_view member, const PackedData::Parsed& parsed)
{
    const size_t valueLength = parsed.valueLength;
    MemberTraits traits = TraitsOfValue(value);
    // A dictionary or array ends with its closing bracket; the parser read
    // nothing beyond it that the member does not hold.
    const bool closed = valueLength > 0 && valueLength <= member.size() &&
                        (member[valueLength - 1] == '>' || member[valueLength - 1] == ']');
    // For "<</A 1>>" with a valueLength of 8, the byte at index 7 is '>' and the 8 bytes can be
    // stored. Other kinds of value keep 0 and are written anew. The upper limit is there because
    // PackedObject holds the length in 32 bits.
    if ((value.IsDictionary() || value.IsArray()) && closed && !parsed.relexed &&
        valueLength <= std::numeric_limits<uint32_t>::max())
        traits.storedLength = valueLength;
    return traits;
}

std::optional<PdfVariant> ParsePackedValue(std::string_view member)
{
    const PackedData data{std::string(member)};
    PdfVariant value;
    if (!data.Parse(0, member.size(), value))
        return std::nullopt;
    return value;
}

PackedObject::PackedObject(const PdfReference& reference, const std::shared_ptr<PackedData>& data, size_t from,
                           size_t length, const MemberTraits& traits)
    : PdfObject(PdfVariant::NullValue)
    , m_data(data)
    , m_from(from)
    , m_length(length)
    , m_storedLength(static_cast<uint32_t>(traits.storedLength))
    , m_firstReference(data->AddReferences(traits.references))
    , m_references(static_cast<uint32_t>(traits.references.size()))
    , m_signature(traits.signature)
    , m_mayBeField(traits.mayBeField)
    , m_leaf(traits.leaf)
    , m_annotations(traits.annotations)
{
    // The object starts as an unread null; from here on the first access to its value goes through
    // DelayedLoadImpl.
    m_reference = reference;
    EnableDelayedLoading();
}

bool PackedObject::IsRead() const
{
    return LoadState::Done(*this);
}

void PackedObject::AppendReferences(std::vector<PdfReference>& references) const
{
    // A value that is read may have been changed since its traits were taken, so it is walked
    // itself; the stored run only speaks for the original bytes.
    if (IsRead()) {
        CollectReferences(*this, references);
        return;
    }
    const PackedData::Reference* const first = m_data->References(m_firstReference);
    for (const PackedData::Reference* it = first; it != first + m_references; ++it)
        references.emplace_back(it->number, it->generation);
}

std::optional<std::vector<PdfReference>> PackedObject::KidReferences() const
{
    // Answers from the packed bytes even when the object is read, so changes made to its value do
    // not show here.
    return ScanKidReferences(m_data->Bytes(m_from, m_length));
}

std::optional<std::string_view> PackedObject::StoredValue() const
{
    // An unread object stands for its original bytes, so only a read one is asked whether it
    // changed.
    if (m_storedLength == 0 || (IsRead() && IsDirty()))
        return std::nullopt;
    return m_data->Bytes(m_from, m_storedLength);
}

const PackedObject* UnreadPacked(const PdfObject* object)
{
    const auto* packed = dynamic_cast<const PackedObject*>(object);
    // Null is fine to pass: the cast yields null and IsRead is not reached.
    return packed && !packed->IsRead() ? packed : nullptr;
}

void PackedObject::DelayedLoadImpl()
{
    // The object is itself the variant parsed into, so the value lands in place.
    if (!m_data->Parse(m_from, m_length, *this))
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidDataType, "a member of an object stream does not parse");
    // Being read is not a change. Left dirty, the object would be kept by Release(false) and
    // StoredValue would withhold its bytes.
    SetDirty(false);
}

void PackedObject::Release(bool evenIfChanged)
{
    if (!IsRead() || (!evenIfChanged && IsDirty()))
        return;
    // Whatever pointed into the value is invalid after this. With `evenIfChanged` the changes are
    // lost, as the next read parses the original bytes again.
    PdfVariant::Clear();
    EnableDelayedLoading();
}

} // namespace heslovna
