// The program's fixed entry point for removing protection from one file;
// the work is heslovna::RemoveProtection.
#pragma once

#include <filesystem>
#include <string>

// Writes a copy of `input` without encryption to `output`, opening it with
// `password` (UTF-8 text) when it is protected. Reports problems through
// the current MessageReporter and sets g_lastFileFailed to 1 on failure; an
// existing `output` is only replaced by a complete, verified file.
void DecryptPdf(const std::filesystem::path& input, const std::filesystem::path& output, const std::string& password);
