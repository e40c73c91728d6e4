/*
 * Writes the document to a temporary file, parses that file again from disk and commits it to the
 * output name only if encryption and page count match what was expected.
 */
#include "VerifiedWrite.h"

#include "PdfInput.h"
#include "SafeOutputFile.h"

#include <string>
#include <system_error>

using namespace PoDoFo;

namespace {

// An encrypted file makes Parse() throw InvalidPassword, which is the expected course when a
// password was set; SetPassword() then opens the file. The first VerificationFailed passes the
// handler because it is no PdfError.
void CheckReadsBack(const std::filesystem::path& file, const ExpectedOutput& expected)
{
    PdfInput written(file);
    try {
        written.Parse();
        if (expected.password)
            throw VerificationFailed("output opens without a password");
    } catch (const PdfError& e) {
        if (e.GetError() != ePdfError_InvalidPassword || !expected.password)
            throw;
        written.SetPassword(*expected.password);
    }
    if (written.Parser().GetEncrypted() != expected.password.has_value())
        throw VerificationFailed("output encryption differs from what was asked");
    const std::optional<long> pages = CountPages(written.Objects(), written.Trailer());
    if (!pages || *pages != expected.pages)
        throw VerificationFailed("output page count differs from the input");
}

} // namespace

void WriteVerified(PdfWriter& writer, const std::filesystem::path& output, PdfVersionNumber version,
                   const ExpectedOutput& expected)
{
    // A link that points nowhere is not a file the user agreed to replace,
    // and writing through it would create a file somewhere else.
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(output, error)) &&
        !std::filesystem::exists(std::filesystem::status(output, error)))
        throw std::system_error(std::make_error_code(std::errc::file_exists), "dangling link at the output");
    SafeOutputFile file(output);
    {
        // The block destroys the device before Finish(), so nothing uses the stream after that.
        PdfOutputDevice device(&file.Stream());
        writer.Write(&device);
    }
    file.Finish();
    if (version > 17) {
        // PoDoFo writes at most "%PDF-1.7"; the header has the same length.
        const std::string digits = std::to_string(version / 10) + "." + std::to_string(version % 10);
        // Offset 5 lies just after "%PDF-". Version 20 gives 20 / 10 = 2 and 20 % 10 = 0, so "2.0"
        // replaces three characters and nothing behind them moves.
        file.Patch(5, digits.data(), digits.size());
    }
    CheckReadsBack(file.TemporaryPath(), expected);
    file.Commit();
}
