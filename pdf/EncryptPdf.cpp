#include "EncryptPdf.h"

#include "DocumentCopy.h"
#include "LastFileFailed.h"
#include "MessageReporter.h"
#include "Messages.h"
#include "SignedDocumentPolicy.h"
#include "reading/PdfInput.h"
#include "security/PasswordEncoding.h"
#include "security/StandardEncryption.h"

#include <memory>
#include <optional>

using namespace PoDoFo;
using namespace heslovna;

namespace {

struct AlgorithmTraits
{
    PdfVersionNumber minimumVersion;
    bool aes256;
};

AlgorithmTraits TraitsOf(PdfEncrypt::EPdfEncryptAlgorithm algorithm)
{
    switch (algorithm) {
    case PdfEncrypt::ePdfEncryptAlgorithm_RC4V1:
        return {13, false};
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV3:
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6:
        return {17, true};
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV2:
        return {16, false}; // crypt filters (AESV2) arrived with PDF 1.6
    default:
        return {15, false};
    }
}

void Fail(const char* text, const char* caption)
{
    ReportMessage(text, caption);
    g_lastFileFailed = 1;
}

std::unique_ptr<PdfEncrypt> CreateEncryption(const std::string& user, const std::string& owner, int permissions,
                                             PdfEncrypt::EPdfEncryptAlgorithm algorithm)
{
    switch (algorithm) {
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV2:
        return standard_security::Create(user, owner, permissions, standard_security::Strength::Aes128);
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV3:
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6:
        // Always revision 6: revision 5 is deprecated and weaker.
        return standard_security::Create(user, owner, permissions, standard_security::Strength::Aes256);
    default: {
        // RC4 is obsolete and never offered to users; PoDoFo's own handler.
        const auto length = algorithm == PdfEncrypt::ePdfEncryptAlgorithm_RC4V1 ? PdfEncrypt::ePdfKeyLength_40
                                                                                : PdfEncrypt::ePdfKeyLength_128;
        return std::unique_ptr<PdfEncrypt>(PdfEncrypt::CreatePdfEncrypt(user, owner, permissions, algorithm, length));
    }
    }
}

std::optional<std::string> HandlerBytes(const std::string& utf8, bool aes256)
{
    if (aes256)
        return password::ForAes256(utf8);
    return password::ForAes128(utf8);
}

} // namespace

void EncryptPdf(const std::filesystem::path& input, const std::filesystem::path& output,
                const std::string& userPassword, const std::string& ownerPassword,
                PdfEncrypt::EPdfEncryptAlgorithm algorithm, int permissions)
{
    const bool replaceExisting = OutputAgreedToReplace(output);
    const AlgorithmTraits traits = TraitsOf(algorithm);
    const std::optional<std::string> user = HandlerBytes(userPassword, traits.aes256);
    const std::optional<std::string> owner = HandlerBytes(ownerPassword, traits.aes256);
    if (!user || !owner)
        return Fail(messages::kPasswordNotAscii, messages::kMessageCaption);
    std::unique_ptr<PdfEncrypt> encryption;
    try {
        encryption = CreateEncryption(*user, *owner, permissions, algorithm);
    } catch (const PdfError&) {
        return Fail(messages::kPasswordRejectedBySaslprep, messages::kMessageCaption);
    }

    try {
        auto opened = std::make_unique<PdfInput>(input, PdfInput::Recovery::Allowed);
        PdfInput& document = *opened;
        try {
            document.Parse();
        } catch (const PdfError& e) {
            if (e.GetError() == ePdfError_InvalidPassword)
                return Fail(messages::kAlreadyProtected, messages::kMessageCaption);
            return Fail(messages::kUnreadable, messages::kErrorCaption);
        }
        if (!MayRewriteIfSigned(document))
            return void(g_lastFileFailed = 1);
        CopySettings settings;
        settings.encryption = std::move(encryption);
        settings.password = *user;
        settings.minimumVersion = traits.minimumVersion;
        settings.replaceExisting = replaceExisting;
        switch (WriteCopy(std::move(opened), output, std::move(settings))) {
        case CopyOutcome::Written:
            return;
        case CopyOutcome::Unreadable:
            return Fail(messages::kUnreadable, messages::kErrorCaption);
        case CopyOutcome::Unsupported:
        case CopyOutcome::NotSaved:
            return Fail(messages::kSaveFailed, messages::kErrorCaption);
        }
    } catch (const std::bad_alloc&) {
        return Fail(messages::kSaveFailed, messages::kErrorCaption);
    } catch (...) {
        // Reading failed outside the parser (missing file, a directory, I/O).
        return Fail(messages::kUnreadable, messages::kErrorCaption);
    }
}
