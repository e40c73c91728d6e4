#include "StoredObject.h"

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

} // namespace

StoredObject::StoredObject(PdfVecObjects* owner, const PdfReference& reference, const PdfRefCountedInputDevice& device,
                           const PdfRefCountedBuffer& buffer, pdf_long valueOffset)
    : PdfObject(PdfVariant::NullValue)
    , m_device(device)
    , m_buffer(buffer)
    , m_valueOffset(valueOffset)
{
    m_pOwner = owner;
    m_reference = reference;
    EnableDelayedLoading();
    EnableDelayedStreamLoading();
}

// As PoDoFo's parser object reads its value: an empty object is null, a
// dictionary may be followed by a stream.
void StoredObject::DelayedLoadImpl()
{
    ValueTokenizer tokenizer(m_device, m_buffer);
    m_device.Device()->Seek(m_valueOffset);
    const char* token = nullptr;
    EPdfTokenType type;
    if (!tokenizer.GetNextToken(token, &type))
        PODOFO_RAISE_ERROR_INFO(ePdfError_UnexpectedEOF, "Expected variant.");
    if (Is(token, "endobj"))
        return;
    tokenizer.GetNextVariant(token, type, *this, nullptr);
    SetDirty(false);
    if (!tokenizer.GetNextToken(token))
        PODOFO_RAISE_ERROR_INFO(ePdfError_UnexpectedEOF, "Expected 'endobj' or 'stream'.");
    if (Is(token, "endobj"))
        return;
    if (!IsDictionary() || !Is(token, "stream"))
        PODOFO_RAISE_ERROR_INFO(ePdfError_NoObject, token);
    m_hasStream = true;
    m_streamOffset = m_device.Device()->Tell();
}

void StoredObject::DelayedStreamLoadImpl()
{
    if (m_hasStream && !m_pStream)
        ReadStream();
}

// As PoDoFo's parser object reads stream data: spaces, then one end of
// line after "stream", then /Length bytes (a number, or an object holding one).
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
    device.Seek(data);
    PdfDeviceInputStream reader(&device);
    GetStream_NoDL()->SetRawData(&reader, static_cast<pdf_long>(length->GetNumber()));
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
