#pragma once

#include <podofo/podofo.h>

#include <filesystem>
#include <string>

// Writes an encrypted copy of `input` to `output`. Passwords are UTF-8
// text; they are turned into the bytes the chosen handler expects. Reports
// problems through the current MessageReporter and sets g_lastFileFailed to
// 1 on failure; an existing `output` is only replaced by a complete,
// verified file.
void EncryptPdf(const std::filesystem::path& input, const std::filesystem::path& output,
                const std::string& userPassword, const std::string& ownerPassword,
                PoDoFo::PdfEncrypt::EPdfEncryptAlgorithm algorithm, int permissions);
