// The hex string under /Contents of a signature dictionary is never
// encrypted (ISO 32000-1, 7.6.2): it holds the signature over the file's
// bytes. PoDoFo encrypts and decrypts it like any other string.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

// A signature (or document time-stamp) dictionary with a hex /Contents.
bool IsSignatureDictionary(const PoDoFo::PdfObject& object);

// Writes the object encrypted with `encryption`, except for its /Contents,
// which is written as it is.
void WriteWithClearSignatureContents(PoDoFo::PdfObject& object, PoDoFo::PdfOutputDevice& device,
                                     PoDoFo::PdfEncrypt* encryption);

} // namespace heslovna
