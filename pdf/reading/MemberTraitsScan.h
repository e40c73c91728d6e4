// The traits of an object stream's member read by this program's lexer,
// without building PoDoFo's objects for it: a document's members are then
// parsed by PoDoFo only when something asks for their values (most are
// written as they stand).
#pragma once

#include "PackedObject.h"

#include <optional>
#include <string_view>
#include <vector>

namespace heslovna {

// The traits TraitsOf would give the member's value. Nothing when the
// member holds anything the two readers might not read alike (an unknown
// keyword, an odd number or reference, a comment, an escape, a repeated
// key, deep nesting, a broken value): PoDoFo then parses it as before.
std::optional<MemberTraits> ScanMemberTraits(std::string_view member);

// A page tree node's /Kids, when the member is a dictionary whose /Kids is
// an array of references only and reads as simply as ScanMemberTraits
// asks: the root of a large tree is then not parsed for its kids.
std::optional<std::vector<PoDoFo::PdfReference>> ScanKidReferences(std::string_view member);

// Whether two traits tell the walks the same (references in any order).
bool SameTraits(const MemberTraits& one, const MemberTraits& other);

} // namespace heslovna
