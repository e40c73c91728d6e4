// An object of an object stream, parsed from the stream's decoded data each
// time it is needed and forgotten again once written, as a stored object
// is from the file: a document of 100 000 small objects packed in object
// streams would otherwise hold every one of their dictionaries at once.
#pragma once

#include <podofo/podofo.h>

#include <istream>
#include <memory>
#include <streambuf>
#include <optional>
#include <string>
#include <string_view>

namespace heslovna {

// The member's value, its strings as the format reads them; nothing when
// it does not parse.
std::optional<PoDoFo::PdfVariant> ParsePackedValue(std::string_view member);

// The decoded data of one object stream, which its members share, with
// one tokenizer's device and buffer over it (a tokenizer made for each
// parse would copy the member and set up a stream each time).
class PackedData
{
public:
    explicit PackedData(std::string data);
    PackedData(const PackedData&) = delete;
    PackedData& operator=(const PackedData&) = delete;

    size_t Size() const { return m_data.size(); }
    // Parses the member of `length` bytes at `from` into `value`, its
    // strings as the format reads them; false when it does not parse.
    bool Parse(size_t from, size_t length, PoDoFo::PdfVariant& value) const;

private:
    // Reads the string in place.
    struct View : std::streambuf
    {
        explicit View(std::string& data);
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;
    };

    std::string m_data;
    View m_view;
    std::istream m_stream;
    PoDoFo::PdfRefCountedInputDevice m_device;
    PoDoFo::PdfRefCountedBuffer m_buffer;
};

class PackedObject final : public PoDoFo::PdfObject
{
public:
    // The member is `length` bytes of `data` from `from` on, and parses.
    PackedObject(const PoDoFo::PdfReference& reference, std::shared_ptr<const PackedData> data, size_t from,
                 size_t length);

    bool IsRead() const;
    // Forgets the value; it is parsed again when next needed. A changed
    // object is kept unless `evenIfChanged`.
    void Release(bool evenIfChanged);

protected:
    void DelayedLoadImpl() override;

private:
    std::shared_ptr<const PackedData> m_data;
    size_t m_from;
    size_t m_length;
};

} // namespace heslovna
