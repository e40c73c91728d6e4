#include "Failure.h"

#include "Messages.h"

namespace heslovna {

FailureMessage MessageFor(Failure failure)
{
    using namespace messages;
    switch (failure) {
    case Failure::EmptyPassword:
        return {kEmptyPassword, kMessageCaption};
    case Failure::PasswordNotAscii:
        return {kPasswordNotAscii, kMessageCaption};
    case Failure::PasswordRejected:
        return {kPasswordRejectedBySaslprep, kMessageCaption};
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
    case Failure::SignedDocumentDeclined:
        break;
    }
    return {nullptr, nullptr};
}

} // namespace heslovna
