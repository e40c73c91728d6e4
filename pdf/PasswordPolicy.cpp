#include "PasswordPolicy.h"

#include "security/PasswordEncoding.h"

namespace heslovna {

ProtectionPassword::ProtectionPassword(const std::string& utf8, Strength strength)
    : m_strength(strength), m_empty(utf8.empty())
{
    if (strength == Strength::Aes128) {
        if (const std::optional<std::string> ascii = password::ForAes128(utf8))
            m_bytes = m_handlerBytes = *ascii;
        else
            m_refusal = Failure::PasswordNotAscii;
        return;
    }
    const std::string nfc = password::ForAes256(utf8);
    if (const std::optional<std::string> prepared = standard_security::PrepareAes256Password(nfc)) {
        m_bytes = nfc;
        m_handlerBytes = *prepared;
    } else {
        m_refusal = Failure::PasswordRejected;
    }
}

std::optional<Failure> RefuseForBatch(const ProtectionPassword& password)
{
    if (password.Empty())
        return Failure::EmptyPassword;
    return password.Refusal();
}

} // namespace heslovna
