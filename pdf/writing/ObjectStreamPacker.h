// Gathers objects without streams into object streams: their values one
// after the other, behind a header of "number offset" pairs, the whole
// Flate-compressed. A copy of a document made of many small objects is
// then about as small as its original (written one by one, the objects
// of a document that kept them in object streams take up to four times
// the space). Strings go in as they are: an encrypted copy encrypts the
// object stream as a whole.
#pragma once

#include <podofo/podofo.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace heslovna {

class ObjectStreamPacker
{
public:
    ObjectStreamPacker();
    ~ObjectStreamPacker();

    bool Empty() const { return m_count == 0; }
    // Enough gathered for one stream (a reader decodes a whole object
    // stream to read one of its objects).
    bool Full() const;

    // Adds the value of `object` under `number`; its index in the stream.
    unsigned Add(PoDoFo::pdf_objnum number, const PoDoFo::PdfObject& object);
    // Adds a value by its bytes as an object stream holds it.
    unsigned AddStored(PoDoFo::pdf_objnum number, std::string_view value);

    struct Packed
    {
        std::string data; // compressed
        unsigned count = 0;
        size_t first = 0; // where the first value starts, decoded
    };
    // The stream gathered so far; starts the next one.
    Packed Take();

private:
    void Restart();

    std::string m_header;
    std::ostringstream m_values;
    std::unique_ptr<PoDoFo::PdfOutputDevice> m_device;
    unsigned m_count = 0;
};

// `data` compressed as FlateDecode writes it.
std::string Deflate(const std::string& data);

} // namespace heslovna
