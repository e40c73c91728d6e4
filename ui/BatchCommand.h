// The procedure both batch commands follow: choose files, check the
// passwords, then for each file name the output, ask before overwriting and
// run the per-file routine; finally report completion.
#pragma once

#include <wx/string.h>

#include <filesystem>

class testDialog;

enum class BatchKind { Encrypt, Decrypt };

void RunBatch(testDialog& dialog, BatchKind kind);

// A path as the file system expects it: the file-name encoding on POSIX,
// wide characters on Windows.
std::filesystem::path ToFileSystemPath(const wxString& path);
