// PoDoFo's tokenizer reads a literal string's escapes and line breaks its
// own way: a backslash before a character that is no defined escape drops
// the character (the bookmark "(On \\markboth)" reads "On arkboth", a
// script's "\\%" loses its "%"), and an unescaped line break stays as CR.
// These put the strings of a value as the format reads them in place of
// its reading.
#pragma once

#include "bytes/ValueSyntax.h"
#include "decryption/StringDecryption.h"

#include <podofo/podofo.h>

#include <string_view>

namespace heslovna {

// Whether the bytes of a value hold anything the two readings may differ
// on (a backslash or a carriage return).
bool MayReadOtherwise(std::string_view valueBytes);

// Each string of `value` that stands where `lexed` has one gets the lexed
// bytes, decrypted for object `owner` when `decryption` is given; where
// the two readings do not line up, PoDoFo's stays.
void UseLexedStrings(PoDoFo::PdfVariant& value, const bytes::ParsedValue& lexed, const StringDecryption* decryption,
                     const PoDoFo::PdfReference& owner);

// The exact bytes as a string PoDoFo writes back as they are.
PoDoFo::PdfString StringOfBytes(const std::string& bytes, bool hex);

} // namespace heslovna
