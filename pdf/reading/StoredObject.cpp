#include "StoredObject.h"

#include "bytes/StreamExtent.h"
#include "security/StandardCipher.h"

#include <cstring>
#include <memory>

namespace heslovna {

using namespace PoDoFo;

namespace {

// PoDoFo keeps whether an object was read to itself; a member pointer
// formed in a derived class may name it.
struct LoadState : PdfVariant
{
    static bool Done(const PdfVariant& variant) { return (variant.*(&LoadState::DelayedLoadDone))(); }
};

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

bool IsCrossReferenceStream(const PdfObject& object)
{
    const PdfObject* type = object.IsDictionary() ? object.GetDictionary().GetKey(PdfName::KeyType) : nullptr;
    return type && type->IsName() && type->GetName() == PdfName("XRef");
}

} // namespace

StoredObject::StoredObject(PdfVecObjects* owner, const PdfReference& reference, const PdfRefCountedInputDevice& device,
                           const PdfRefCountedBuffer& buffer, pdf_long valueOffset, StoredDecryption* decryption)
    : PdfObject(PdfVariant::NullValue)
    , m_device(device)
    , m_buffer(buffer)
    , m_valueOffset(valueOffset)
    , m_decryption(decryption)
{
    m_pOwner = owner;
    m_reference = reference;
    EnableDelayedLoading();
    EnableDelayedStreamLoading();
}

void StoredObject::DelayedLoadImpl()
{
    PdfEncrypt* encryption = Decrypted() ? &m_decryption->handler : nullptr;
    std::optional<pdf_long> stream = ReadValue(*this, encryption);
    // As the parser: a cross-reference stream is never encrypted.
    if (encryption && IsCrossReferenceStream(*this)) {
        m_asStored = true;
        stream = ReadValue(*this, nullptr);
    }
    m_hasStream = stream.has_value();
    m_streamOffset = stream.value_or(0);
    if (Decrypted() && m_decryption->repair) {
        try {
            m_decryption->repair->Repair(*this);
        } catch (...) {
            // Not read after all: an unrepaired value must not pass for one.
            PdfVariant::Clear();
            EnableDelayedLoading();
            throw;
        }
    }
    SetDirty(false);
}

// As PoDoFo's parser object reads its value: an empty object is null, a
// dictionary may be followed by a stream.
std::optional<pdf_long> StoredObject::ReadValue(PdfVariant& value, PdfEncrypt* encryption) const
{
    ValueTokenizer tokenizer(m_device, m_buffer);
    m_device.Device()->Seek(m_valueOffset);
    if (encryption)
        encryption->SetCurrentReference(m_reference);
    const char* token = nullptr;
    EPdfTokenType type;
    if (!tokenizer.GetNextToken(token, &type))
        PODOFO_RAISE_ERROR_INFO(ePdfError_UnexpectedEOF, "Expected variant.");
    if (Is(token, "endobj")) {
        value = PdfVariant();
        return std::nullopt;
    }
    tokenizer.GetNextVariant(token, type, value, encryption);
    if (!tokenizer.GetNextToken(token))
        PODOFO_RAISE_ERROR_INFO(ePdfError_UnexpectedEOF, "Expected 'endobj' or 'stream'.");
    if (Is(token, "endobj"))
        return std::nullopt;
    if (!value.IsDictionary() || !Is(token, "stream"))
        PODOFO_RAISE_ERROR_INFO(ePdfError_NoObject, token);
    return m_device.Device()->Tell();
}

void StoredObject::RepairRead(const StoredValueRepair& repair)
{
    const bool changed = IsDirty();
    repair.Repair(*this);
    if (!changed)
        SetDirty(false);
}

PdfVariant StoredObject::ValueAsStored() const
{
    PdfVariant value;
    ReadValue(value, nullptr);
    return value;
}

void StoredObject::UseValueAsStored()
{
    const PdfVariant stored = ValueAsStored();
    static_cast<PdfVariant&>(*this) = stored;
    if (m_pStream) // read already: its length is the data's, not the stored one
        GetDictionary().AddKey(PdfName::KeyLength, static_cast<pdf_int64>(m_pStream->GetLength()));
}

void StoredObject::UseStreamAsStored()
{
    m_streamAsStored = true;
    delete m_pStream;
    m_pStream = nullptr;
    EnableDelayedStreamLoading();
}

void StoredObject::DelayedStreamLoadImpl()
{
    if (m_hasStream && !m_pStream)
        ReadStream();
}

// As the parser object decides: with unencrypted metadata a /Crypt filter
// in a /Filter array means the data is stored as it is.
PdfEncrypt* StoredObject::StreamEncryption()
{
    if (!Decrypted() || m_streamAsStored)
        return nullptr;
    PdfEncrypt& handler = m_decryption->handler;
    if (handler.IsMetadataEncrypted())
        return &handler;
    const PdfObject* filter = GetDictionary_NoDL().GetKey(PdfName::KeyFilter);
    if (filter && filter->IsReference())
        filter = m_pOwner->GetObject(filter->GetReference());
    if (!filter || !filter->IsArray())
        return &handler;
    for (const PdfObject& item : filter->GetArray()) {
        const PdfObject* name = item.IsReference() ? m_pOwner->GetObject(item.GetReference()) : &item;
        if (name && name->IsName() && name->GetName() == PdfName("Crypt"))
            return nullptr;
    }
    return &handler;
}

// As PoDoFo's parser object reads stream data: spaces, then one end of
// line after "stream", then /Length bytes (a number, or an object holding
// one), never past the stream's own end.
void StoredObject::ReadStream()
{
    PdfInputDevice& device = *m_device.Device();
    device.Seek(m_streamOffset);
    int c = device.Look();
    while (c == ' ') {
        device.GetChar();
        c = device.Look();
    }
    if (PdfTokenizer::IsWhitespace(static_cast<char>(c)) && device.GetChar() == '\r' && device.Look() == '\n')
        device.GetChar();
    const std::streamoff data = device.Tell();

    const PdfObject* length = GetDictionary_NoDL().GetKey(PdfName::KeyLength);
    if (length && length->IsReference()) {
        length = m_pOwner->GetObject(length->GetReference());
        if (!length)
            PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidHandle, "/Length names an object that cannot be read");
    }
    if (!length || !length->IsNumber())
        PODOFO_RAISE_ERROR(ePdfError_InvalidStreamLength);
    const auto size = static_cast<pdf_long>(bytes::BoundedStreamLength(device, data, length->GetNumber()));
    PdfEncrypt* encryption = StreamEncryption();
    device.Seek(data);
    PdfDeviceInputStream reader(&device);
    if (!encryption) {
        GetStream_NoDL()->SetRawData(&reader, size);
    } else if (size == 16 && standard_cipher::IsAes(*encryption)) {
        // Only an initialization vector: no data (the AES input stream
        // would fail on it).
        PdfMemoryInputStream nothing("", 0);
        GetStream_NoDL()->SetRawData(&nothing, 0);
    } else {
        encryption->SetCurrentReference(m_reference);
        const std::unique_ptr<PdfInputStream> decrypting(encryption->CreateEncryptionInputStream(&reader));
        GetStream_NoDL()->SetRawData(decrypting.get(), size);
    }
    SetDirty(false);
}

void StoredObject::Release(bool evenIfChanged)
{
    if (!LoadState::Done(*this) || (!evenIfChanged && IsDirty()))
        return;
    PdfVariant::Clear();
    delete m_pStream;
    m_pStream = nullptr;
    EnableDelayedLoading();
    EnableDelayedStreamLoading();
}

void StoredObject::ReplaceUnread(PdfVecObjects& objects)
{
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        auto* parsed = dynamic_cast<PdfParserObject*>(*it);
        if (!parsed || !NotReadYet(parsed))
            continue;
        auto stored = std::make_unique<StoredObject>(&objects, parsed->Reference(), TokenizerParts::Device(*parsed),
                                                     TokenizerParts::Buffer(*parsed),
                                                     static_cast<pdf_long>(parsed->GetOffset()));
        *it = stored.release();
        delete parsed;
    }
}

bool NotReadYet(const PdfObject* object)
{
    if (const auto* stored = dynamic_cast<const StoredObject*>(object))
        return !LoadState::Done(*stored);
    const auto* parsed = dynamic_cast<const PdfParserObject*>(object);
    return parsed && parsed->IsLoadOnDemand() && !LoadState::Done(*parsed);
}

void ReleaseRead(PdfObject& object, bool evenIfChanged)
{
    if (auto* stored = dynamic_cast<StoredObject*>(&object))
        stored->Release(evenIfChanged);
    else if (auto* parsed = dynamic_cast<PdfParserObject*>(&object); parsed && parsed->IsLoadOnDemand())
        parsed->FreeObjectMemory(evenIfChanged);
}

} // namespace heslovna
