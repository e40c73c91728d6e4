/*
 * Writes a document to a temporary file through a pipeline, and commits that file after it has
 * been compared with what was written. WriteToTemporaryFile comes first; the WrittenCopy it
 * returns carries the file and its layout to VerifyAndCommit.
 */
#include "VerifiedWrite.h"

#include "DocumentWriter.h"
#include "SafeOutputFile.h"
#include "WritePipeline.h"

#include <string>
#include <system_error>

namespace heslovna {

using namespace PoDoFo;

WrittenCopy WriteToTemporaryFile(DocumentWriter& writer, const OutputFileRequest& request, PdfVersionNumber version)
{
    const std::filesystem::path& output = request.target;
    // A link that points nowhere is not a file the user agreed to replace,
    // and writing through it would create a file somewhere else.
    std::error_code error;
    // symlink_status looks at the link itself and status at its target, so the two together single
    // out a link whose target is missing.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(output, error)) &&
        !std::filesystem::exists(std::filesystem::status(output, error)))
        throw std::system_error(std::make_error_code(std::errc::file_exists), "dangling link at the output");
    WrittenCopy copy{std::make_unique<SafeOutputFile>(request), {}};
    try {
        WritePipeline pipeline(copy.file->Stream());
        PdfOutputDevice device(&pipeline.Stream());
        writer.SetPipeline(&pipeline);
        copy.layout = writer.WriteDocument(device, version);
        writer.SetPipeline(nullptr);
        // Bytes still queued reach the file's stream here, and errors of the pipeline's thread
        // surface here, so this must precede the file's own Finish.
        pipeline.Finish();
    } catch (...) {
        copy.file->RaiseWriteError();
        throw;
    }
    copy.file->Finish();
    return copy;
}

void VerifyAndCommit(WrittenCopy& copy, const ExpectedOutput& expected)
{
    const std::optional<ByteTally> written = copy.file->Written();
    if (!written)
        throw VerificationFailed("output was not written in order");
    CheckWrittenCopy(copy.file->ReadBackPath(), *written, copy.layout, expected);
    copy.file->Commit();
}

} // namespace heslovna
