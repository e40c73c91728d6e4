// Which of the files and folders dropped on a button a batch processes.
#pragma once

#include <wx/arrstr.h>

#include <cstddef>

struct DroppedFiles
{
    wxArrayString pdfFiles;  // in the order dropped, a folder's files by name
    size_t skipped = 0;      // files that are not PDF files by name
};

// A dropped PDF file (by its extension, in any case) is taken as it is; a
// dropped folder contributes the PDF files directly inside it. Every other
// file, dropped or inside a dropped folder, counts as skipped; folders
// inside a dropped folder are not entered.
DroppedFiles CollectDroppedFiles(const wxArrayString& dropped);

// The choice made in the file dialog: a chosen file is taken as it is,
// whatever its name; a chosen folder contributes as a dropped one does.
DroppedFiles CollectChosenFiles(const wxArrayString& chosen);
