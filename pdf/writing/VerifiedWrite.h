// Writing a document so that a failure never leaves a broken or partial
// file under the output name.
#pragma once

#include "WrittenCopyCheck.h"
#include "WrittenLayout.h"
#include "reading/DocumentInspection.h"

#include <podofo/podofo.h>

#include <memory>

namespace heslovna {

class SafeOutputFile;
class DocumentWriter;
struct OutputFileRequest;

// A finished file without its name yet, and what the writer put in it.
struct WrittenCopy
{
    std::unique_ptr<SafeOutputFile> file;
    WrittenLayout layout;
};

// Writes the document with the header `version` to a file that gets the
// output's name only when it is committed.
WrittenCopy WriteToTemporaryFile(DocumentWriter& writer, const OutputFileRequest& request, PdfVersionNumber version);

// Checks the written file against `expected` and what the writer put in it
// and only then renames it to its output name. Throws on any failure.
void VerifyAndCommit(WrittenCopy& copy, const ExpectedOutput& expected);

} // namespace heslovna
