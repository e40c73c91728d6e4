#include "PackedObject.h"

#include "LoadState.h"

#include "StringRelexing.h"

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr size_t kTokenBuffer = 4096; // as the parser's own

} // namespace

PackedData::View::View(std::string& data)
{
    setg(data.data(), data.data(), data.data() + data.size());
}

PackedData::View::pos_type PackedData::View::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                     std::ios_base::openmode)
{
    const off_type base = direction == std::ios_base::beg ? 0
                          : direction == std::ios_base::cur ? gptr() - eback()
                                                            : egptr() - eback();
    const off_type target = base + offset;
    if (target < 0 || target > egptr() - eback())
        return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

PackedData::View::pos_type PackedData::View::seekpos(pos_type position, std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

PackedData::PackedData(std::string data)
    : m_data(std::move(data))
    , m_view(m_data)
    , m_stream(&m_view)
    , m_device(new PdfInputDevice(&m_stream))
    , m_buffer(kTokenBuffer)
{
}

bool PackedData::Parse(size_t from, size_t length, PdfVariant& value) const
{
    if (from > m_data.size() || length > m_data.size() - from)
        return false;
    try {
        m_device.Device()->Clear();
        m_device.Device()->Seek(static_cast<std::streamoff>(from));
        PdfTokenizer tokenizer(m_device, m_buffer);
        tokenizer.GetNextVariant(value, nullptr);
        const std::string_view member = std::string_view(m_data).substr(from, length);
        if (MayReadOtherwise(member))
            if (const std::optional<bytes::ParsedValue> lexed = bytes::ParseValueWithStrings(member))
                UseLexedStrings(value, *lexed, nullptr, PdfReference());
        return true;
    } catch (const PdfError& e) {
        if (e.GetError() == ePdfError_OutOfMemory)
            throw;
        return false;
    }
}

std::optional<PdfVariant> ParsePackedValue(std::string_view member)
{
    const PackedData data{std::string(member)};
    PdfVariant value;
    if (!data.Parse(0, member.size(), value))
        return std::nullopt;
    return value;
}

PackedObject::PackedObject(const PdfReference& reference, std::shared_ptr<const PackedData> data, size_t from,
                           size_t length)
    : PdfObject(PdfVariant::NullValue)
    , m_data(std::move(data))
    , m_from(from)
    , m_length(length)
{
    m_reference = reference;
    EnableDelayedLoading();
}

bool PackedObject::IsRead() const
{
    return LoadState::Done(*this);
}

void PackedObject::DelayedLoadImpl()
{
    if (!m_data->Parse(m_from, m_length, *this))
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidDataType, "a member of an object stream does not parse");
    SetDirty(false);
}

void PackedObject::Release(bool evenIfChanged)
{
    if (!IsRead() || (!evenIfChanged && IsDirty()))
        return;
    PdfVariant::Clear();
    EnableDelayedLoading();
}

} // namespace heslovna
