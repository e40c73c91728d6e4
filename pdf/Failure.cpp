/*
 * Turns a failure into the Czech text the user reads. MessageFor picks text and caption from the
 * Failure alone, while SystemReasonText words a system error code. TextWithSystemReason joins
 * them: without a system code it falls back on MessageFor, and with one it puts the reason in
 * brackets after the general save text.
 */
#include "Failure.h"

#include "Messages.h"

#include <cerrno>

namespace heslovna {

FailureMessage MessageFor(Failure failure)
{
    using namespace messages;
    // There is no default label, so compilers can warn when a new Failure has no case here.
    switch (failure) {
    case Failure::EmptyPassword:
        return {kEmptyPassword, kMessageCaption};
    case Failure::PasswordNotAscii:
        return {kPasswordNotAscii, kMessageCaption};
    case Failure::PasswordRejected:
        return {kPasswordRejectedBySaslprep, kMessageCaption};
    case Failure::PasswordInvisibleCharacter:
        return {kPasswordInvisibleCharacter, kMessageCaption};
    case Failure::PasswordSpecialCharacter:
        return {kPasswordSpecialCharacter, kMessageCaption};
    case Failure::UnsupportedRequest:
        return {kSaveFailed, kErrorCaption};
    case Failure::AlreadyProtected:
        return {kAlreadyProtected, kMessageCaption};
    case Failure::WrongPassword:
        return {kWrongPassword, kErrorCaption};
    case Failure::Unreadable:
        return {kUnreadable, kErrorCaption};
    case Failure::NotSaved:
        return {kSaveFailed, kErrorCaption};
    case Failure::NotDecrypted:
        return {kDecryptSaveFailed, kErrorCaption};
    case Failure::InputChanged:
        return {kInputChanged, kErrorCaption};
    case Failure::OutOfMemory:
        return {kOutOfMemory, kErrorCaption};
    case Failure::SignedDocumentDeclined:
        break;
    }
    // Both pointers are null for SignedDocumentDeclined, so callers must test text before making a
    // std::string of it.
    return {nullptr, nullptr};
}

std::string SystemReasonText(std::error_code reason)
{
    using namespace messages;
    using std::errc;
    // Comparing with an errc goes through error conditions, so codes of the system category match
    // as well as generic ones.
    const auto is = [&reason](errc condition) { return reason == condition; };
    if (is(errc::read_only_file_system) || is(errc::permission_denied) || is(errc::operation_not_permitted))
        return kReasonNoWriteAccess;
#ifdef EDQUOT
    // EDQUOT has no errc name, so its raw number is compared, which means something only within
    // its category.
    if (reason.category() == std::generic_category() && reason.value() == EDQUOT)
        return kReasonDiskFull;
#endif
    if (is(errc::no_space_on_device) || is(errc::file_too_large))
        return kReasonDiskFull;
    if (is(errc::filename_too_long) || is(errc::illegal_byte_sequence) || is(errc::invalid_argument))
        return kReasonNameRefused;
    if (is(errc::file_exists))
        return kReasonNameTaken;
    if (is(errc::is_a_directory))
        return kReasonFolderInTheWay;
    if (is(errc::device_or_resource_busy) || is(errc::text_file_busy))
        return kReasonTargetInUse;
    if (is(errc::io_error))
        return kReasonDeviceError;
    return reason.message();
}

std::string TextWithSystemReason(const FileResult& result)
{
    const std::error_code reason = result.SystemReason();
    if (!reason)
        return MessageFor(result.Reason()).text ? MessageFor(result.Reason()).text : "";
    // NotSaved with no_space_on_device gives "Soubor se nepodařilo uložit (na disku není dost
    // místa)".
    return std::string(messages::kSaveFailed) + " (" + SystemReasonText(reason) + ")";
}

} // namespace heslovna
