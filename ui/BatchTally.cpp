/*
 * Counts what became of a batch's files for the closing summary. Each Add method raises reported
 * once along with one outcome, so the files not taken up are total minus reported. Nothing here
 * sets total, and that difference is unsigned: more reports than total would wrap it round to a
 * huge number.
 */
#include "BatchTally.h"

#include "UiText.h"

#include <algorithm>

void BatchTally::AddWritten()
{
    ++reported;
    ++written;
}

void BatchTally::AddFailure(const heslovna::FileResult& result)
{
    ++reported;
    const std::string reason = ShortReason(result);
    // Failures are grouped by their text, not their code: without a system reason, EmptyPassword
    // and PasswordNotAscii both give kReasonPassword and share one count of 2.
    const auto same = std::find_if(failures.begin(), failures.end(),
                                   [&reason](const auto& counted) { return counted.first == reason; });
    if (same != failures.end())
        ++same->second;
    else
        failures.emplace_back(reason, 1);
}

void BatchTally::AddKeptOutput()
{
    ++reported;
    ++keptOutputs;
}

void BatchTally::AddDeclinedSigned()
{
    ++reported;
    ++declinedSigned;
}

std::string ShortReason(const heslovna::FileResult& result)
{
    using heslovna::Failure;
    if (result.SystemReason())
        return heslovna::SystemReasonText(result.SystemReason());
    switch (result.Reason()) {
    case Failure::WrongPassword:
        return ui::text::kReasonWrongPassword;
    case Failure::Unreadable:
        return ui::text::kReasonDamaged;
    case Failure::AlreadyProtected:
        return ui::text::kReasonAlreadyProtected;
    case Failure::NotDecrypted:
        return ui::text::kReasonNotDecrypted;
    case Failure::InputChanged:
        return ui::text::kReasonInputChanged;
    case Failure::OutOfMemory:
        return ui::text::kReasonOutOfMemory;
    case Failure::EmptyPassword:
    case Failure::PasswordNotAscii:
    case Failure::PasswordRejected:
    case Failure::PasswordInvisibleCharacter:
    case Failure::PasswordSpecialCharacter:
        return ui::text::kReasonPassword;
    // With no default label, a compiler can warn about a Failure added without a case.
    case Failure::UnsupportedRequest:
    case Failure::NotSaved:
    case Failure::SignedDocumentDeclined:
        break;
    }
    return ui::text::kReasonNotSaved;
}
