#include "ObjectStreamPacker.h"

#include <zlib.h>

#include <stdexcept>

namespace heslovna {

using namespace PoDoFo;

namespace {

// As qpdf and Acrobat size them, a little larger: fewer streams compress
// better, smaller ones are cheaper to decode for one object.
constexpr unsigned kMostObjects = 200;
constexpr size_t kMostBytes = 256u << 10;

} // namespace

ObjectStreamPacker::ObjectStreamPacker()
{
    Restart();
}

ObjectStreamPacker::~ObjectStreamPacker() = default;

void ObjectStreamPacker::Restart()
{
    m_header.clear();
    m_values.str(std::string());
    m_values.clear();
    m_device = std::make_unique<PdfOutputDevice>(&m_values);
    m_count = 0;
}

bool ObjectStreamPacker::Full() const
{
    return m_count >= kMostObjects || m_device->Tell() >= kMostBytes;
}

unsigned ObjectStreamPacker::Add(pdf_objnum number, const PdfObject& object)
{
    m_header += std::to_string(number) + ' ' + std::to_string(m_device->Tell()) + ' ';
    object.Write(m_device.get(), ePdfWriteMode_Compact, nullptr);
    m_device->Write("\n", 1);
    return m_count++;
}

ObjectStreamPacker::Packed ObjectStreamPacker::Take()
{
    m_device->Flush();
    Packed packed;
    packed.count = m_count;
    m_header.back() = '\n';
    packed.first = m_header.size();
    packed.data = Deflate(m_header + m_values.str());
    Restart();
    return packed;
}

std::string Deflate(const std::string& data)
{
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string compressed(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    compressed.resize(length);
    return compressed;
}

} // namespace heslovna
