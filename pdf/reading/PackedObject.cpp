#include "PackedObject.h"

#include "StringRelexing.h"

namespace heslovna {

using namespace PoDoFo;

namespace {

// PoDoFo keeps whether an object was read to itself; a member pointer
// formed in a derived class may name it.
struct LoadState : PdfVariant
{
    static bool Done(const PdfVariant& variant) { return (variant.*(&LoadState::DelayedLoadDone))(); }
};

} // namespace

std::optional<PdfVariant> ParsePackedValue(std::string_view member)
{
    try {
        PdfTokenizer tokenizer(member.data(), static_cast<long>(member.size()));
        PdfVariant value;
        tokenizer.GetNextVariant(value, nullptr);
        if (MayReadOtherwise(member))
            if (const std::optional<bytes::ParsedValue> lexed = bytes::ParseValueWithStrings(member))
                UseLexedStrings(value, *lexed, nullptr, PdfReference());
        return value;
    } catch (const PdfError& e) {
        if (e.GetError() == ePdfError_OutOfMemory)
            throw;
        return std::nullopt;
    }
}

PackedObject::PackedObject(const PdfReference& reference, std::shared_ptr<const std::string> data, size_t from,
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
    std::optional<PdfVariant> value = ParsePackedValue(std::string_view(*m_data).substr(m_from, m_length));
    if (!value)
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidDataType, "a member of an object stream does not parse");
    PdfVariant::operator=(*value);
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
