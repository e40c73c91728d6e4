// PoDoFo's decrypting input streams (RC4 and AES) report as read the count
// they were asked for, not what their source gave: a stream whose /Length
// runs past the end of the input then "reads" on, chunk after chunk of
// nothing, for as long as the length says (gigabytes from a few bytes of
// text). This device refuses a read at the end that follows another read
// at the end with no seek between them, which only such a reader asks for:
// whatever reads through it stops at the input's end.
#pragma once

#include <podofo/podofo.h>

#include <istream>

namespace heslovna::bytes {

class EndGuardedDevice final : public PoDoFo::PdfInputDevice
{
public:
    explicit EndGuardedDevice(const std::istream* stream) : PoDoFo::PdfInputDevice(stream) {}

    // Throws PoDoFo::PdfError (ePdfError_UnexpectedEOF) on the second
    // empty read in a row.
    std::streamoff Read(char* buffer, std::streamsize length) override;
    void Seek(std::streamoff offset, std::ios_base::seekdir direction = std::ios_base::beg) override;

private:
    bool m_lastReadEmpty = false;
};

// A counted device of PoDoFo's kind over `stream`, guarded so.
PoDoFo::PdfRefCountedInputDevice GuardedDevice(const std::istream* stream);

} // namespace heslovna::bytes
