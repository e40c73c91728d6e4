/*
 * Remembers whether the previous read came back empty, so that a second empty read with no seek
 * between them raises an error instead of returning nothing again.
 */
#include "EndGuardedDevice.h"

namespace heslovna::bytes {

std::streamoff EndGuardedDevice::Read(char* buffer, std::streamsize length)
{
    const std::streamoff got = PdfInputDevice::Read(buffer, length);
    // A request for zero bytes is not an empty read: it clears the flag.
    const bool empty = got <= 0 && length > 0;
    if (empty && m_lastReadEmpty)
        PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_UnexpectedEOF, "read on past the end of the input");
    m_lastReadEmpty = empty;
    return got;
}

void EndGuardedDevice::Seek(std::streamoff offset, std::ios_base::seekdir direction)
{
    m_lastReadEmpty = false;
    PdfInputDevice::Seek(offset, direction);
}

PoDoFo::PdfRefCountedInputDevice GuardedDevice(const std::istream* stream)
{
    // The counted device takes ownership of the device, not of the stream.
    return PoDoFo::PdfRefCountedInputDevice(new EndGuardedDevice(stream));
}

} // namespace heslovna::bytes
