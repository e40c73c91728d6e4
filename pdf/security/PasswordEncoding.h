// Turning a password typed as Unicode text into the bytes a PDF security
// handler hashes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace heslovna {

namespace password {

// Unicode NFC form of UTF-8 text; the text unchanged if it is not valid UTF-8.
std::string NormalizeNfc(const std::string& utf8);

// Single-byte encodings of UTF-8 text; nothing when a character has no byte.
std::optional<std::string> ToPdfDocEncoding(const std::string& utf8);
std::optional<std::string> ToWindows1250(const std::string& utf8);
std::optional<std::string> ToWindows1252(const std::string& utf8);

// The password bytes for the AES-128 (revision 4) handler: printable ASCII
// only, the one set every reader encodes alike; nothing otherwise.
std::optional<std::string> ForAes128(const std::string& utf8);

// The password bytes for the AES-256 (revision 6) handler: UTF-8 in NFC.
std::string ForAes256(const std::string& utf8);

// Every distinct byte form worth trying when opening a file, most likely
// first. Revisions 2-4 hash bytes in an unspecified 8-bit encoding, so older
// Windows programs used the system code page.
std::vector<std::string> CandidatesForOpening(const std::string& utf8, int revision);

} // namespace password

} // namespace heslovna
