// Writing a document so that a failure never leaves a broken or partial
// file under the output name.
#pragma once

#include "DocumentInspection.h"

#include <podofo/podofo.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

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

// Writes the document to a temporary file beside `output`, raises its
// header to `version` when that is above what PoDoFo can write (2.0),
// reads it back to confirm `expected`, and only then renames it to
// `output`. Throws on any failure, after removing the temporary file.
void WriteVerified(PoDoFo::PdfWriter& writer, const std::filesystem::path& output, PdfVersionNumber version,
                   const ExpectedOutput& expected);
