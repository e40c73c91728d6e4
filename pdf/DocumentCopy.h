// The part both routines share once the input is open: check it, undo what
// PoDoFo's decryption left behind, and write the copy safely.
#pragma once

#include "DocumentInspection.h"

#include <podofo/podofo.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class PdfInput;

struct CopySettings
{
    // Encryption for the copy; none for a plain copy.
    std::unique_ptr<PoDoFo::PdfEncrypt> encryption;
    // The password that must open the encrypted copy (the handler's bytes).
    std::optional<std::string> password;
    // The lowest header version the copy may declare.
    PdfVersionNumber minimumVersion = 10;
};

enum class CopyOutcome
{
    Written,
    Unreadable,      // no usable page tree
    Unsupported,     // an encryption the repairs cannot undo faithfully
    NotSaved,        // writing, reading back or renaming failed
};

// Takes the document: it is released once written, before the copy is read
// back, so that the two are never in memory together.
CopyOutcome WriteCopy(std::unique_ptr<PdfInput> document, const std::filesystem::path& output,
                      CopySettings settings);
