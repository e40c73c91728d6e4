// Writing a document so that a failure never leaves a broken or partial
// file under the output name.
#pragma once

#include "reading/DocumentInspection.h"

#include <podofo/podofo.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace heslovna {

// Raised when the written file does not read back as expected.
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

class SafeOutputFile;
class DocumentWriter;
struct OutputFileRequest;

// Writes the document with the header `version` to a file that gets the
// output's name only when it is committed.
std::unique_ptr<SafeOutputFile> WriteToTemporaryFile(DocumentWriter& writer, const OutputFileRequest& request,
                                                     PdfVersionNumber version);

// Reads the written file back to confirm `expected` and only then renames
// it to its output name. Throws on any failure.
void VerifyAndCommit(SafeOutputFile& file, const ExpectedOutput& expected);

} // namespace heslovna
