// The procedure both batch commands follow: choose files, check the
// passwords, then for each file name the output, ask before overwriting and
// run the per-file routine; finally report completion.
#pragma once

#include "FileSystemPath.h"

#include <wx/arrstr.h>

#include <functional>

class testDialog;

enum class BatchKind { Encrypt, Decrypt };

// `choose` gives the files; it returns false when the user cancelled.
void RunBatch(testDialog& dialog, BatchKind kind, const std::function<bool(wxArrayString&)>& choose);

// The files and folders dropped on a command's button, taken as if chosen
// in the file dialog once what is not a PDF file is set aside.
void RunDroppedBatch(testDialog& dialog, BatchKind kind, const wxArrayString& dropped);
