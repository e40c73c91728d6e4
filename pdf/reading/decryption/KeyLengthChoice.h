// An encryption dictionary of version 2 or 3 must say how long its key is
// (/Length); without it PoDoFo 0.9.8 builds a handler that accepts any
// password and decrypts to noise. The standard's default of 40 bits is not
// always what a producer that lost the entry meant, so the length is chosen
// as other readers choose it: the one whose key the password opens.
#pragma once

#include <podofo/podofo.h>

#include <memory>
#include <string>

namespace heslovna {

bool KeyLengthMissing(const PoDoFo::PdfObject& dictionary);

// A handler for the dictionary with the given key length; nothing when
// PoDoFo cannot build one.
std::unique_ptr<PoDoFo::PdfEncrypt> WithKeyLength(const PoDoFo::PdfObject& dictionary, PoDoFo::pdf_int64 bits);

// A copy of the dictionary with the first length from 40 to 128 bits that
// the password opens; nothing when none does.
std::unique_ptr<PoDoFo::PdfObject> WithWorkingKeyLength(const PoDoFo::PdfObject& dictionary, const std::string& password,
                                                        const PoDoFo::PdfString& documentId);

} // namespace heslovna
