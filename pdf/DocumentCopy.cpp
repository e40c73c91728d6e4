#include "DocumentCopy.h"

#include "DecryptionRepairs.h"
#include "DocumentWriter.h"
#include "PdfInput.h"
#include "SafeOutputFile.h"
#include "VerifiedWrite.h"

#include <algorithm>

using namespace PoDoFo;

bool OutputAgreedToReplace(const std::filesystem::path& output)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(output, error));
}

CopyOutcome WriteCopy(std::unique_ptr<PdfInput> input, const std::filesystem::path& output, CopySettings settings)
{
    PdfInput& document = *input;
    const std::optional<long> pages = CountPages(document.Objects(), document.Trailer());
    if (!pages)
        return CopyOutcome::Unreadable;
    // Also for a file that opened without a password: its strings were
    // decrypted on the way in.
    try {
        RepairAfterDecryption(document);
    } catch (const UnsupportedEncryption&) {
        return CopyOutcome::Unsupported;
    } catch (const PdfError&) {
        return CopyOutcome::Unsupported;
    }
    const PdfVersionNumber version = std::max(
        DeclaredVersion(document.Path(), document.Objects(), document.Trailer()), settings.minimumVersion);

    try {
        std::unique_ptr<SafeOutputFile> written;
        {
            SecureWriter writer(&document.Parser());
            if (settings.encryption)
                writer.SetEncryption(std::move(settings.encryption));
            written = WriteToTemporaryFile(
                writer, OutputFileRequest{output, document.Path(), settings.replaceExisting}, version);
        }
        input.reset();
        VerifyAndCommit(*written, ExpectedOutput{*pages, settings.password});
    } catch (...) {
        // Library errors, I/O errors, a failed read-back, exhausted memory.
        return CopyOutcome::NotSaved;
    }
    return CopyOutcome::Written;
}
