// Checks a copy the writer has just written and flushed, before it gets
// its name, without parsing it again as a whole:
//
//  - its bytes, read back from the disk, are the ones the writer handed to
//    the system (nothing lost, cut short or changed on the way);
//  - the cross-reference table (or stream) and the trailer, parsed from the
//    file, list every object where the writer put it, and each entry points
//    at its object's header or into the object stream that holds it; the
//    copy is encrypted exactly when it was asked to be;
//  - the password opens the security handler stored in the file, whose
//    entries give the key the content was encrypted with;
//  - the page tree, parsed from the file (from its object streams, decrypted
//    and inflated, where it lies in them), has the input's number of pages.
#pragma once

#include "ByteTally.h"
#include "WrittenLayout.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace heslovna {

// Raised when the written file is not what was meant to be written.
class VerificationFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ExpectedOutput
{
    long pages = 0;
    // Set for an encrypted output: the password that must open it.
    std::optional<std::string> password;
};

void CheckWrittenCopy(const std::filesystem::path& file, const ByteTally& written, const WrittenLayout& layout,
                      const ExpectedOutput& expected);

} // namespace heslovna
