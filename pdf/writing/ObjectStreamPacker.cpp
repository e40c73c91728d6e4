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
// Level 3 of 9: source3.pdf's 126 000 objects come to 1.02 times the
// original (level 6: 0.98 times, 0.3 s longer of 4.6 s; level 1: 1.03).
constexpr int kCompressionLevel = 3;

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

unsigned ObjectStreamPacker::AddStored(pdf_objnum number, std::string_view value)
{
    m_header += std::to_string(number) + ' ' + std::to_string(m_device->Tell()) + ' ';
    m_device->Write(value.data(), static_cast<pdf_long>(value.size()));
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
                  static_cast<uLong>(data.size()), kCompressionLevel) != Z_OK)
        throw std::bad_alloc();
    compressed.resize(length);
    return compressed;
}

} // namespace heslovna
