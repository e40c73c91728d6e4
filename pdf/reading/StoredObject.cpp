#include "StoredObject.h"

#include "LoadState.h"

#include "PackedObject.h"
#include "StringRelexing.h"
#include "decryption/OwnCryptFilter.h"
#include "bytes/KeywordFinder.h"
#include "bytes/StreamExtent.h"
#include "security/ExactString.h"
#include "security/SignatureContents.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

// The parser's device and buffer, which each of its objects shares.
struct TokenizerParts : PdfTokenizer
{
    static const PdfRefCountedInputDevice& Device(const PdfTokenizer& tokenizer)
    {
        return tokenizer.*(&TokenizerParts::m_device);
    }
    static const PdfRefCountedBuffer& Buffer(const PdfTokenizer& tokenizer)
    {
        return tokenizer.*(&TokenizerParts::m_buffer);
    }
};

// Reads a value whose first token is already read, as the parser does.
class ValueTokenizer : public PdfTokenizer
{
public:
    using PdfTokenizer::PdfTokenizer;
    using PdfTokenizer::GetNextVariant;
};

bool Is(const char* token, const char* keyword)
{
    return std::strncmp(token, keyword, std::strlen(keyword)) == 0;
}

// Where the data "stream" begins at `from` ends: before the first
// "endstream", unless an "endobj" comes first; -1 when neither is found
// before `end` (or the input's end, when `end` is negative).
pdf_long EndstreamBeforeEndobj(PdfInputDevice& device, pdf_long from, pdf_long end)
{
    constexpr size_t kPiece = 1 << 16;
    std::vector<char> piece(kPiece);
    bytes::KeywordFinder endstream("endstream");
    bytes::KeywordFinder endobj("endobj");
    pdf_long found = -1;
    pdf_long objectEnd = -1;
    device.Clear();
    device.Seek(from);
    for (pdf_long at = from; found < 0 && objectEnd < 0 && (end < 0 || at < end);) {
        const auto wanted = static_cast<std::streamsize>(end < 0 ? kPiece : std::min<pdf_long>(kPiece, end - at));
        const std::streamoff got = device.Read(piece.data(), wanted);
        if (got <= 0)
            break;
        const auto first = [](pdf_long& slot) {
            return [&slot](long long offset) {
                if (slot < 0)
                    slot = static_cast<pdf_long>(offset);
            };
        };
        endstream.Feed(piece.data(), static_cast<size_t>(got), at, first(found));
        endobj.Feed(piece.data(), static_cast<size_t>(got), at, first(objectEnd));
        at += static_cast<pdf_long>(got);
    }
    device.Clear();
    return found >= 0 && (objectEnd < 0 || found < objectEnd) ? found : -1;
}

// The bytes at `at` are "endstream", after at most one end of line.
bool EndstreamAt(PdfInputDevice& device, pdf_long at)
{
    char bytes[11] = {};
    device.Clear();
    device.Seek(at);
    const std::streamoff got = device.Read(bytes, sizeof bytes);
    device.Clear();
    const std::string_view seen(bytes, static_cast<size_t>(std::max<std::streamoff>(got, 0)));
    for (const std::string_view eol : {"", "\n", "\r", "\r\n"})
        if (seen.substr(0, eol.size()) == eol && seen.substr(eol.size(), 9) == "endstream")
            return true;
    return false;
}

// AES data is whole blocks: a length that is not is extended over the end
// of line before "endstream" when that makes whole blocks (a producer that
// writes no end of line there, as qpdf does, may end its data in CR or LF).
pdf_long WholeAesBlocks(PdfInputDevice& device, pdf_long data, pdf_long length)
{
    if (length % 16 == 0)
        return length;
    char bytes[11] = {};
    device.Clear();
    device.Seek(data + length);
    const std::streamoff got = device.Read(bytes, sizeof bytes);
    device.Clear();
    const std::string_view after(bytes, static_cast<size_t>(std::max<std::streamoff>(got, 0)));
    for (const size_t ending : {1, 2})
        if ((length + static_cast<pdf_long>(ending)) % 16 == 0 &&
            after.substr(0, ending).find_first_not_of("\r\n") == std::string_view::npos &&
            after.substr(ending, 9) == "endstream")
            return length + static_cast<pdf_long>(ending);
    return length;
}

// The data's length: /Length where "endstream" follows it, otherwise up to
// the end of line before the first "endstream" of the object, as other
// readers recover it (a wrong /Length would cut the content short).
// `declared` is negative when /Length gives no usable length. RC4 data
// keeps a CR before the LF (a stray byte at the end rather than a lost
// one), data in the clear gives it up; AES data is whole blocks.
pdf_long DataLength(PdfInputDevice& device, pdf_long data, pdf_long declared, pdf_long extentEnd,
                    const std::optional<CryptMethod>& method)
{
    const auto decided = [&](pdf_long length) {
        return method == CryptMethod::Aes ? WholeAesBlocks(device, data, length) : length;
    };
    if (declared >= 0 && EndstreamAt(device, data + declared))
        return decided(declared);
    const pdf_long end = EndstreamBeforeEndobj(device, data, extentEnd);
    if (end < 0) {
        if (declared >= 0)
            return declared; // what PoDoFo would read
        PODOFO_RAISE_ERROR(ePdfError_InvalidStreamLength);
    }
    const pdf_long length = end - data;
    char bytes[2] = {};
    const pdf_long kept = std::min<pdf_long>(length, 2);
    device.Seek(end - kept);
    device.Read(bytes, kept);
    device.Clear();
    size_t endOfLine = bytes::EndOfLineBefore(std::string_view(bytes, static_cast<size_t>(kept)));
    if (endOfLine == 2 && method == CryptMethod::Rc4)
        endOfLine = 1;
    return decided(length - static_cast<pdf_long>(endOfLine));
}

bool IsCrossReferenceStream(const PdfObject& object)
{
    const PdfObject* type = object.IsDictionary() ? object.GetDictionary().GetKey(PdfName::KeyType) : nullptr;
    return type && type->IsName() && type->GetName() == PdfName("XRef");
}

} // namespace

StoredObject::StoredObject(PdfVecObjects* owner, const PdfReference& reference, const PdfRefCountedInputDevice& device,
                           const PdfRefCountedBuffer& buffer, pdf_long valueOffset, const ObjectDecryption* decryption,
                           pdf_long extentEnd)
    : PdfObject(PdfVariant::NullValue)
    , m_device(device)
    , m_buffer(buffer)
    , m_valueOffset(valueOffset)
    , m_extentEnd(extentEnd)
    , m_decryption(decryption)
{
    m_pOwner = owner;
    m_reference = reference;
    EnableDelayedLoading();
    EnableDelayedStreamLoading();
}

void StoredObject::DelayedLoadImpl()
{
    std::optional<pdf_long> stream = ReadValue(*this, Strings());
    // As the parser: a cross-reference stream is never encrypted.
    if (Decrypted() && IsCrossReferenceStream(*this)) {
        m_asStored = true;
        stream = ReadValue(*this, nullptr);
    }
    m_hasStream = stream.has_value();
    m_streamOffset = stream.value_or(0);
    if (Decrypted()) {
        if (IsSignatureDictionary(*this))
            ObjectDecryption::KeepStoredSignatureContents(*this, ValueAsStored());
        if (m_hasStream)
            ChooseStreamMethod();
    }
    SetDirty(false);
}

void StoredObject::ChooseStreamMethod()
{
    try {
        m_streamMethod = m_decryption->StreamMethod(
            GetDictionary_NoDL(), [this](size_t length) { return StoredStreamStart(length); });
    } catch (...) {
        // Not read after all: a value whose data cannot be decrypted must
        // not pass for one.
        PdfVariant::Clear();
        EnableDelayedLoading();
        throw;
    }
    RemoveOwnCryptFilter(GetDictionary_NoDL());
}

// As PoDoFo's parser object reads its value: an empty object is null, a
// dictionary may be followed by a stream.
std::optional<pdf_long> StoredObject::ReadValue(PdfVariant& value, const StringDecryption* strings) const
{
    ValueTokenizer tokenizer(m_device, m_buffer);
    m_device.Device()->Seek(m_valueOffset);
    // PoDoFo's tokenizer takes a handler it may change; ours only says
    // which object it decrypts for.
    auto* decryption = const_cast<StringDecryption*>(strings);
    if (decryption)
        decryption->SetCurrentReference(m_reference);
    const char* token = nullptr;
    EPdfTokenType type;
    if (!tokenizer.GetNextToken(token, &type))
        PODOFO_RAISE_ERROR_INFO(ePdfError_UnexpectedEOF, "Expected variant.");
    if (Is(token, "endobj")) {
        value = PdfVariant();
        return std::nullopt;
    }
    tokenizer.GetNextVariant(token, type, value, decryption);
    RelexStrings(value, strings);
    if (!tokenizer.GetNextToken(token))
        PODOFO_RAISE_ERROR_INFO(ePdfError_UnexpectedEOF, "Expected 'endobj' or 'stream'.");
    if (Is(token, "endobj"))
        return std::nullopt;
    if (!value.IsDictionary() || !Is(token, "stream"))
        PODOFO_RAISE_ERROR_INFO(ePdfError_NoObject, token);
    return m_device.Device()->Tell();
}

void StoredObject::RelexStrings(PdfVariant& value, const StringDecryption* strings) const
{
    PdfInputDevice& device = *m_device.Device();
    const std::streamoff end = device.Tell();
    if (end <= m_valueOffset)
        return;
    std::string raw(static_cast<size_t>(end - m_valueOffset), '\0');
    device.Seek(m_valueOffset);
    const std::streamoff got = device.Read(raw.data(), static_cast<std::streamsize>(raw.size()));
    device.Clear();
    device.Seek(end);
    raw.resize(static_cast<size_t>(std::max<std::streamoff>(got, 0)));
    if (!MayReadOtherwise(raw))
        return;
    if (const std::optional<bytes::ParsedValue> lexed = bytes::ParseValueWithStrings(raw))
        UseLexedStrings(value, *lexed, strings, m_reference);
}

namespace {

void CountPadded(const PdfVariant& value, const StringDecryption& strings, const PdfReference& owner,
                 std::pair<size_t, size_t>& count, int depth)
{
    if (depth > 64)
        return;
    if (value.IsString() || value.IsHexString()) {
        ++count.second;
        count.first += strings.PaddedAfterDecryption(exact_string::BytesOf(value.GetString()), owner) ? 1 : 0;
    } else if (value.IsArray()) {
        for (const PdfObject& item : value.GetArray())
            CountPadded(item, strings, owner, count, depth + 1);
    } else if (value.IsDictionary()) {
        for (const auto& [key, entry] : value.GetDictionary().GetKeys())
            CountPadded(*entry, strings, owner, count, depth + 1);
    }
}

} // namespace

std::pair<size_t, size_t> StoredObject::PaddedStrings() const
{
    std::pair<size_t, size_t> count;
    const StringDecryption* strings = Strings();
    if (strings && strings->CalculateStreamOffset() == 16)
        CountPadded(ValueAsStored(), *strings, m_reference, count, 0);
    return count;
}

const StringDecryption* StoredObject::Strings() const
{
    return Decrypted() ? m_decryption->Strings() : nullptr;
}

PdfVariant StoredObject::ValueAsStored() const
{
    PdfVariant value;
    ReadValue(value, nullptr);
    return value;
}

void StoredObject::DelayedStreamLoadImpl()
{
    if (m_hasStream && !m_pStream)
        ReadStream();
}

// As PoDoFo's parser object reads stream data: spaces, then one end of
// line after "stream", then /Length bytes (a number, or an object holding
// one), never past the stream's own end.
std::streamoff StoredObject::DataStart() const
{
    PdfInputDevice& device = *m_device.Device();
    device.Clear();
    device.Seek(m_streamOffset);
    int c = device.Look();
    while (c == ' ') {
        device.GetChar();
        c = device.Look();
    }
    if (PdfTokenizer::IsWhitespace(static_cast<char>(c)) && device.GetChar() == '\r' && device.Look() == '\n')
        device.GetChar();
    return device.Tell();
}

std::string StoredObject::StoredStreamStart(size_t length) const
{
    if (!m_hasStream)
        return {};
    PdfInputDevice& device = *m_device.Device();
    std::string bytes(length, '\0');
    device.Seek(DataStart());
    const std::streamoff got = device.Read(bytes.data(), static_cast<std::streamsize>(length));
    device.Clear();
    bytes.resize(static_cast<size_t>(std::max<std::streamoff>(got, 0)));
    return bytes;
}

pdf_long StoredObject::StoredDataLength(std::streamoff data) const
{
    PdfInputDevice& device = *m_device.Device();
    const PdfObject* length = GetDictionary_NoDL().GetKey(PdfName::KeyLength);
    if (length && length->IsReference())
        length = m_pOwner->GetObject(length->GetReference());
    const pdf_long declared = length && length->IsNumber() ? static_cast<pdf_long>(length->GetNumber()) : -1;
    return static_cast<pdf_long>(bytes::BoundedStreamLength(
        device, data, DataLength(device, static_cast<pdf_long>(data), declared, m_extentEnd, Decrypted() ? m_streamMethod : std::nullopt)));
}

std::string StoredObject::StoredStreamData() const
{
    if (!m_hasStream)
        return {};
    const std::streamoff data = DataStart();
    return StoredStreamStart(static_cast<size_t>(StoredDataLength(data)));
}

void StoredObject::ReadStream()
{
    PdfInputDevice& device = *m_device.Device();
    const std::streamoff data = DataStart();
    const pdf_long size = StoredDataLength(data);
    device.Seek(data);
    PdfDeviceInputStream reader(&device);
    if (!Decrypted() || !m_streamMethod) {
        GetStream_NoDL()->SetRawData(&reader, size);
    } else {
        const std::unique_ptr<DecryptingInputStream> decrypting =
            m_decryption->Decrypting(reader, size, m_reference, *m_streamMethod);
        GetStream_NoDL()->SetRawData(decrypting.get(), -1);
        m_streamDamaged = decrypting->Damaged();
    }
    SetDirty(false);
}

void StoredObject::Release(bool evenIfChanged)
{
    if (!LoadState::Done(*this) || (!evenIfChanged && IsDirty()))
        return;
    // Read again it is what it was, unless it was changed.
    if (IsDirty())
        m_traits.reset();
    else
        m_traits = TraitsOfValue(*this);
    PdfVariant::Clear();
    delete m_pStream;
    m_pStream = nullptr;
    EnableDelayedLoading();
    EnableDelayedStreamLoading();
}

void StoredObject::ReplaceParserObjects(PdfVecObjects& objects, const ObjectDecryption* decryption)
{
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        auto* parsed = dynamic_cast<PdfParserObject*>(*it);
        if (!parsed)
            continue;
        const bool unread = NotReadYet(parsed);
        if (!decryption && !unread && !(parsed->HasStreamToParse() && parsed->IsDictionary()))
            continue; // in memory as it is stored
        auto stored = std::make_unique<StoredObject>(&objects, parsed->Reference(), TokenizerParts::Device(*parsed),
                                                     TokenizerParts::Buffer(*parsed),
                                                     static_cast<pdf_long>(parsed->GetOffset()), decryption);
        *it = stored.release();
        delete parsed;
    }
}

bool NotReadYet(const PdfObject* object)
{
    if (const auto* stored = dynamic_cast<const StoredObject*>(object))
        return !LoadState::Done(*stored);
    if (const auto* packed = dynamic_cast<const PackedObject*>(object))
        return !packed->IsRead();
    const auto* parsed = dynamic_cast<const PdfParserObject*>(object);
    return parsed && parsed->IsLoadOnDemand() && !LoadState::Done(*parsed);
}

void ReleaseRead(PdfObject& object, bool evenIfChanged)
{
    if (auto* stored = dynamic_cast<StoredObject*>(&object))
        stored->Release(evenIfChanged);
    else if (auto* packed = dynamic_cast<PackedObject*>(&object))
        packed->Release(evenIfChanged);
    else if (auto* parsed = dynamic_cast<PdfParserObject*>(&object); parsed && parsed->IsLoadOnDemand())
        parsed->FreeObjectMemory(evenIfChanged);
}

} // namespace heslovna
