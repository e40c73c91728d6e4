// An object of an object stream, parsed from the stream's decoded data each
// time it is needed and forgotten again once written, as a stored object
// is from the file: a document of 100 000 small objects packed in object
// streams would otherwise hold every one of their dictionaries at once.
#pragma once

#include <podofo/podofo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace heslovna {

// The member's value, its strings as the format reads them; nothing when
// it does not parse.
std::optional<PoDoFo::PdfVariant> ParsePackedValue(std::string_view member);

class PackedObject final : public PoDoFo::PdfObject
{
public:
    // The member is `length` bytes of `data` from `from` on, and parses.
    PackedObject(const PoDoFo::PdfReference& reference, std::shared_ptr<const std::string> data, size_t from,
                 size_t length);

    bool IsRead() const;
    // Forgets the value; it is parsed again when next needed. A changed
    // object is kept unless `evenIfChanged`.
    void Release(bool evenIfChanged);

protected:
    void DelayedLoadImpl() override;

private:
    std::shared_ptr<const std::string> m_data;
    size_t m_from;
    size_t m_length;
};

} // namespace heslovna
