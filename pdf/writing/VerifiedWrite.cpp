#include "VerifiedWrite.h"

#include "DocumentWriter.h"
#include "SafeOutputFile.h"
#include "reading/PdfInput.h"

#include <string>
#include <system_error>

namespace heslovna {

using namespace PoDoFo;

namespace {

void CheckReadsBack(const std::filesystem::path& file, const ExpectedOutput& expected)
{
    PdfInput written(file);
    const PdfInput::ReadResult read = written.Parse();
    if (read == PdfInput::ReadResult::Read && expected.password)
        throw VerificationFailed("output opens without a password");
    if (read == PdfInput::ReadResult::PasswordNeeded && expected.password) {
        if (written.SetPassword(*expected.password) != PdfInput::ReadResult::Read)
            throw VerificationFailed("output does not open with its password");
    } else if (read != PdfInput::ReadResult::Read) {
        throw VerificationFailed("output does not read back");
    }
    if (written.Parser().GetEncrypted() != expected.password.has_value())
        throw VerificationFailed("output encryption differs from what was asked");
    const std::optional<long> pages = CountPages(written.Objects(), written.Trailer());
    if (!pages || *pages != expected.pages)
        throw VerificationFailed("output page count differs from the input");
}

} // namespace

std::unique_ptr<SafeOutputFile> WriteToTemporaryFile(DocumentWriter& writer, const OutputFileRequest& request,
                                                     PdfVersionNumber version)
{
    const std::filesystem::path& output = request.target;
    // A link that points nowhere is not a file the user agreed to replace,
    // and writing through it would create a file somewhere else.
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(output, error)) &&
        !std::filesystem::exists(std::filesystem::status(output, error)))
        throw std::system_error(std::make_error_code(std::errc::file_exists), "dangling link at the output");
    auto file = std::make_unique<SafeOutputFile>(request);
    try {
        PdfOutputDevice device(&file->Stream());
        writer.WriteDocument(device, version);
    } catch (...) {
        file->RaiseWriteError();
        throw;
    }
    file->Finish();
    return file;
}

void VerifyAndCommit(SafeOutputFile& file, const ExpectedOutput& expected)
{
    CheckReadsBack(file.ReadBackPath(), expected);
    file.Commit();
}

} // namespace heslovna
