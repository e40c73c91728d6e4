#pragma once

#include <wx/string.h>

#include <filesystem>

// A path as the file system expects it: the file-name encoding on POSIX,
// wide characters on Windows; and back for showing it.
std::filesystem::path ToFileSystemPath(const wxString& path);
wxString FromFileSystemPath(const std::filesystem::path& path);
