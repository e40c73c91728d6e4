// Strings that are binary data, not text: the security handler's /O, /U,
// /OE, /UE and /Perms entries and the file identifiers.
//
// PoDoFo 0.9.8 takes a string whose bytes begin FE FF for UTF-16BE and
// keeps it without those two bytes, and one beginning FF FE for UTF-16LE,
// which it keeps without them and byte-swapped. Binary strings begin so
// once in 32 768 cases, so they go in and out through these functions.
#pragma once

#include <podofo/podofo.h>

#include <optional>
#include <string>

namespace heslovna {

namespace exact_string {

// The bytes as they stand in the file. A string that began FF FE can only
// be told apart by its length, so `expectedLength` is needed for that case.
std::string BytesOf(const PoDoFo::PdfString& string, std::optional<size_t> expectedLength = std::nullopt);

// A string that is written as a hex string of exactly these bytes.
PoDoFo::PdfString ForWriting(const std::string& bytes);

// A string whose GetString() and GetLength() are exactly these bytes, for
// handing to PoDoFo's security handlers (never written).
PoDoFo::PdfString ForHandler(const std::string& bytes);

} // namespace exact_string

} // namespace heslovna
