// The part both routines share once the input is open: check it, undo what
// PoDoFo's decryption left behind, and write the copy safely.
#pragma once

#include "Failure.h"
#include "reading/DocumentInspection.h"

#include <podofo/podofo.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace heslovna {

class PdfInput;

struct CopySettings
{
    // Encryption for the copy; none for a plain copy.
    std::unique_ptr<PoDoFo::PdfEncrypt> encryption;
    // The password that must open the encrypted copy (the handler's bytes).
    std::optional<std::string> password;
    // The lowest header version the copy may declare.
    PdfVersionNumber minimumVersion = 10;
    // Whether an existing output may be replaced (the caller asked first);
    // otherwise a file that appears at the output meanwhile is kept.
    bool replaceExisting = false;
};

// Whether the output may be replaced: the callers ask before they call the
// routine, so a file that is there when it starts was agreed to; one that
// appears later never is.
bool OutputAgreedToReplace(const std::filesystem::path& output);

// Takes the document: it is released once written, before the copy is read
// back, so that the two are never in memory together. Fails with
// Failure::Unreadable (no usable page tree) or Failure::NotSaved (an
// encryption the repairs cannot undo faithfully, or writing, reading back
// or renaming failed).
FileResult WriteCopy(std::unique_ptr<PdfInput> document, const std::filesystem::path& output,
                      CopySettings settings);

} // namespace heslovna
