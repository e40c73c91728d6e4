// The name an unfinished output has while it is written, where the system
// needs one: short (a long output name still leaves room for it), never
// derived from the output's name, and recognisable, so that a later run can
// tell its own leftovers from the user's files.
#pragma once

#include <string>

namespace heslovna {

namespace temporary_name {

// ".heslovna-" and 12 random hexadecimal digits, then ".tmp".
std::string Make();
bool IsOurs(const std::string& name);

} // namespace temporary_name

} // namespace heslovna
