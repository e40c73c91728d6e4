/*
 * Protects one file by settling first what does not need the input: the passwords and the
 * encryption handler. Only then is the input opened, checked for signatures and handed to
 * WriteCopy, which writes and verifies the copy. Each stage that fails returns its own Failure and
 * ends the work.
 */
#include "ProtectFile.h"

#include "DocumentCopy.h"
#include "SignedDocumentPolicy.h"
#include "reading/PdfInput.h"
#include "security/StandardEncryption.h"

#include <memory>
#include <new>

namespace heslovna {

using namespace PoDoFo;

FileResult ProtectFile(const std::filesystem::path& input, const std::filesystem::path& output,
                       const ProtectionPassword& userPassword, const ProtectionPassword& ownerPassword,
                       int permissions)
{
    // Asked before any other work, so that a file appearing at the output meanwhile does not count
    // as agreed to.
    const bool replaceExisting = OutputAgreedToReplace(output);
    // The user password comes first, so its reason is the one reported when both are refused.
    // Emptiness is left to RefuseForBatch.
    for (const ProtectionPassword* password : {&userPassword, &ownerPassword})
        if (const std::optional<Failure> refusal = password->Refusal())
            return *refusal;
    const Strength strength = userPassword.GetStrength();
    if (ownerPassword.GetStrength() != strength)
        return Failure::UnsupportedRequest;
    std::unique_ptr<PdfEncrypt> encryption;
    try {
        encryption = standard_security::Create(userPassword.HandlerBytes(), ownerPassword.HandlerBytes(), permissions,
                                               strength);
    } catch (...) {
        return Failure::NotSaved;
    }

    try {
        auto opened = std::make_unique<PdfInput>(input, PdfInput::Recovery::Allowed);
        switch (opened->Parse()) {
        case PdfInput::ReadResult::Read:
            break;
        case PdfInput::ReadResult::PasswordNeeded:
            return Failure::AlreadyProtected;
        case PdfInput::ReadResult::Unsupported:
        // No encryption is to be removed here, so an unsupported input counts as unreadable,
        // unlike in RemoveProtection.
        case PdfInput::ReadResult::Unreadable:
            return Failure::Unreadable;
        }
        if (!MayRewriteIfSigned(*opened))
            return Failure::SignedDocumentDeclined;
        CopySettings settings;
        settings.encryption = std::move(encryption);
        // The typed form, not the handler's: of a 200-byte ASCII password for AES-256, Bytes()
        // keeps all 200 while HandlerBytes() has the first 127.
        settings.password = userPassword.Bytes();
        // Crypt filters (AESV2) arrived with PDF 1.6, AES-256 with 1.7.
        settings.minimumVersion = strength == Strength::Aes256 ? 17 : 16;
        settings.replaceExisting = replaceExisting;
        // WriteCopy takes ownership so that it can release the input before reading the copy back.
        return WriteCopy(std::move(opened), output, std::move(settings));
    } catch (const std::bad_alloc&) {
        return Failure::OutOfMemory;
    } catch (...) {
        // Reading failed outside the parser (missing file, a directory, I/O).
        return Failure::Unreadable;
    }
}

} // namespace heslovna
