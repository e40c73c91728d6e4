#include "DecryptPdf.h"

#include "DocumentCopy.h"
#include "LastFileFailed.h"
#include "MessageReporter.h"
#include "Messages.h"
#include "SignedDocumentPolicy.h"
#include "reading/decryption/EncryptionSettings.h"
#include "reading/PdfInput.h"
#include "security/PasswordEncoding.h"

#include <memory>
#include <optional>

using namespace PoDoFo;
using namespace heslovna;

namespace {

enum class OpenResult { Opened, WrongPassword, Unsupported, Unreadable };

void Fail(const char* text, const char* caption)
{
    ReportMessage(text, caption);
    g_lastFileFailed = 1;
}

bool TryPassword(PdfInput& document, const std::string& bytes)
{
    try {
        document.SetPassword(bytes);
        return true;
    } catch (const PdfError& e) {
        if (e.GetError() == ePdfError_InvalidPassword)
            return false;
        throw;
    }
}

// Whether a failed parse is down to an encryption PoDoFo cannot handle
// rather than to a damaged file.
bool EncryptionBeyondReach(PdfInput& document, const PdfError& error)
{
    if (error.GetError() == ePdfError_UnsupportedFilter || error.GetError() == ePdfError_InvalidEncryptionDict)
        return true;
    const std::optional<EncryptionSettings> settings = ReadEncryptionSettings(document);
    return settings && settings->streamFiltersUnsupported;
}

OpenResult Open(PdfInput& document, const std::string& password)
{
    try {
        document.Parse();
        return OpenResult::Opened;
    } catch (const PdfError& e) {
        if (e.GetError() != ePdfError_InvalidPassword)
            return EncryptionBeyondReach(document, e) ? OpenResult::Unsupported : OpenResult::Unreadable;
    }
    const PdfEncrypt* encryption = document.Encryption();
    if (!encryption)
        return OpenResult::Unreadable;
    for (const std::string& candidate : password::CandidatesForOpening(password, encryption->GetRevision())) {
        try {
            if (TryPassword(document, candidate))
                return OpenResult::Opened;
        } catch (const PdfError& e) {
            return EncryptionBeyondReach(document, e) ? OpenResult::Unsupported : OpenResult::Unreadable;
        }
    }
    return OpenResult::WrongPassword;
}

} // namespace

void DecryptPdf(const std::filesystem::path& input, const std::filesystem::path& output, const std::string& password)
{
    CopySettings settings;
    settings.replaceExisting = OutputAgreedToReplace(output);
    try {
        auto opened = std::make_unique<PdfInput>(input, PdfInput::Recovery::Allowed);
        PdfInput& document = *opened;
        switch (Open(document, password)) {
        case OpenResult::Opened:
            break;
        case OpenResult::WrongPassword:
            return Fail(messages::kWrongPassword, messages::kErrorCaption);
        case OpenResult::Unsupported:
            return Fail(messages::kDecryptSaveFailed, messages::kErrorCaption);
        case OpenResult::Unreadable:
            return Fail(messages::kUnreadable, messages::kErrorCaption);
        }
        if (!MayRewriteIfSigned(document))
            return void(g_lastFileFailed = 1);
        switch (WriteCopy(std::move(opened), output, std::move(settings))) {
        case CopyOutcome::Written:
            return;
        case CopyOutcome::Unreadable:
            return Fail(messages::kUnreadable, messages::kErrorCaption);
        case CopyOutcome::Unsupported:
        case CopyOutcome::NotSaved:
            return Fail(messages::kDecryptSaveFailed, messages::kErrorCaption);
        }
    } catch (const std::bad_alloc&) {
        return Fail(messages::kDecryptSaveFailed, messages::kErrorCaption);
    } catch (...) {
        return Fail(messages::kUnreadable, messages::kErrorCaption);
    }
}
