/*
 * Converts paths between wxString and the standard library, by platform; a POSIX conversion
 * without a result gives an empty path, as a null pointer cannot make a string.
 */
#include "FileSystemPath.h"

#include <wx/strconv.h>

std::filesystem::path ToFileSystemPath(const wxString& path)
{
#ifdef _WIN32
    return std::filesystem::path(path.ToStdWstring());
#else
    const wxCharBuffer bytes = path.fn_str();
    return std::filesystem::path(std::string(bytes.data() ? bytes.data() : ""));
#endif
}

wxString FromFileSystemPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    return wxString(path.wstring());
#else
    return wxString(path.c_str(), *wxConvFileName);
#endif
}
