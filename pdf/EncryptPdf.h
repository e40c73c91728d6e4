// The program's fixed entry point for protecting one file; the work is
// heslovna::ProtectFile.
#pragma once

#include <podofo/podofo.h>

#include <filesystem>
#include <string>

// Writes an encrypted copy of `input` to `output`. Passwords are UTF-8
// text; `algorithm` AESV2 protects with AES-128, AESV3 with AES-256, and
// any other is refused without writing. Reports problems through the
// current MessageReporter and sets g_lastFileFailed to 1 on failure; an
// existing `output` is only replaced by a complete, verified file.
void EncryptPdf(const std::filesystem::path& input, const std::filesystem::path& output,
                const std::string& userPassword, const std::string& ownerPassword,
                PoDoFo::PdfEncrypt::EPdfEncryptAlgorithm algorithm, int permissions);
