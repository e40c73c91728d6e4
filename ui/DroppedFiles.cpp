/*
 * Sorts the given paths into files for the batch and a count of those set aside. Both collectors
 * expand folders through AddFolder, which filters by extension; they differ in single files, which
 * CollectChosenFiles adds unfiltered, so its skipped count comes from folders alone.
 */
#include "DroppedFiles.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace {

bool IsPdfName(const wxString& path)
{
    return wxFileName(path).GetExt().IsSameAs("pdf", false);
}

void AddFile(const wxString& path, DroppedFiles& result)
{
    if (IsPdfName(path))
        result.pdfFiles.Add(path);
    else
        ++result.skipped;
}

void AddFolder(const wxString& folder, DroppedFiles& result)
{
    wxDir dir(folder);
    // A folder that cannot be opened adds nothing, not even to skipped.
    if (!dir.IsOpened())
        return;
    wxArrayString files;
    wxString name;
    for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); found; found = dir.GetNext(&name))
        files.Add(wxFileName(folder, name).GetFullPath());
    // Directory listings come in no guaranteed order; sorting makes the batch order repeatable.
    files.Sort();
    for (const wxString& file : files)
        AddFile(file, result);
}

} // namespace

DroppedFiles CollectDroppedFiles(const wxArrayString& dropped)
{
    DroppedFiles result;
    for (const wxString& path : dropped) {
        if (wxDirExists(path))
            AddFolder(path, result);
        else
            AddFile(path, result);
    }
    return result;
}

DroppedFiles CollectChosenFiles(const wxArrayString& chosen)
{
    DroppedFiles result;
    for (const wxString& path : chosen) {
        if (wxDirExists(path))
            AddFolder(path, result);
        else
            result.pdfFiles.Add(path);
    }
    return result;
}
