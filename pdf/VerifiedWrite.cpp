#include "VerifiedWrite.h"

#include "PdfInput.h"
#include "SafeOutputFile.h"

#include <string>

using namespace PoDoFo;

namespace {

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
    SafeOutputFile file(output);
    {
        PdfOutputDevice device(&file.Stream());
        writer.Write(&device);
    }
    file.Finish();
    if (version > 17) {
        // PoDoFo writes at most "%PDF-1.7"; the header has the same length.
        const std::string digits = std::to_string(version / 10) + "." + std::to_string(version % 10);
        file.Patch(5, digits.data(), digits.size());
    }
    CheckReadsBack(file.TemporaryPath(), expected);
    file.Commit();
}
