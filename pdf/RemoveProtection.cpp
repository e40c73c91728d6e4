/*
 * Opens a file with the user's password and writes a copy without encryption. Open parses first
 * and tries passwords only if the document asks for one, so an unprotected input is simply copied.
 * The signature policy is consulted before WriteCopy, whose save failures are then reported as
 * failed decryption.
 */
#include "RemoveProtection.h"

#include "DocumentCopy.h"
#include "SignedDocumentPolicy.h"
#include "reading/PdfInput.h"
#include "security/PasswordEncoding.h"

#include <memory>
#include <new>
#include <system_error>

namespace heslovna {

namespace {

using ReadResult = PdfInput::ReadResult;

// Tries every byte form of the password the document's revision may have
// been protected with.
ReadResult Open(PdfInput& document, const std::string& password)
{
    const ReadResult parsed = document.Parse();
    if (parsed != ReadResult::PasswordNeeded)
        return parsed;
    // The handler's revision decides which byte forms are tried, so without a handler there is
    // nothing to go on.
    const PoDoFo::PdfEncrypt* encryption = document.Encryption();
    if (!encryption)
        return ReadResult::Unreadable;
    // Only PasswordNeeded moves on to the next form; success or any other fault ends the search at
    // once.
    for (const std::string& candidate : password::CandidatesForOpening(password, encryption->GetRevision())) {
        const ReadResult read = document.SetPassword(candidate);
        if (read != ReadResult::PasswordNeeded)
            return read;
    }
    // With the key identifier lost, a refusal does not show that the password is wrong, so the
    // file is blamed instead.
    return document.KeyIdentifierLost() ? ReadResult::Unreadable : ReadResult::PasswordNeeded;
}

} // namespace

FileResult RemoveProtection(const std::filesystem::path& input, const std::filesystem::path& output,
                            const std::string& password)
{
    // The encryption and password members stay empty, which makes WriteCopy produce a plain copy
    // and expect it to open without a password.
    CopySettings settings;
    settings.replaceExisting = OutputAgreedToReplace(output);
    try {
        auto opened = std::make_unique<PdfInput>(input, PdfInput::Recovery::Allowed);
        switch (Open(*opened, password)) {
        case ReadResult::Read:
            break;
        case ReadResult::PasswordNeeded:
            return Failure::WrongPassword;
        case ReadResult::Unsupported:
            return Failure::NotDecrypted;
        case ReadResult::Unreadable:
            return Failure::Unreadable;
        }
        if (!MayRewriteIfSigned(*opened))
            return Failure::SignedDocumentDeclined;
        const FileResult written = WriteCopy(std::move(opened), output, std::move(settings));
        // Only NotSaved is renamed, and its system code is kept so that TextWithSystemReason can
        // still name a full disk. InputChanged and the rest pass through unchanged.
        if (!written.IsWritten() && written.Reason() == Failure::NotSaved)
            return FileResult(Failure::NotDecrypted, written.SystemReason());
        return written;
    } catch (const std::bad_alloc&) {
        return FileResult(Failure::OutOfResources, std::make_error_code(std::errc::not_enough_memory));
    } catch (const std::system_error& error) {
        // A shortage in the system says nothing about the input, so it must be sorted out before
        // the file is called unreadable.
        if (IsResourceShortage(error.code()))
            return FileResult(Failure::OutOfResources, error.code());
        return Failure::Unreadable;
    } catch (...) {
        return Failure::Unreadable;
    }
}

} // namespace heslovna
