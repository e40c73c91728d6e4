#include "PasswordPolicy.h"

#include "security/PasswordEncoding.h"

#include <vector>

namespace heslovna {

namespace {

// The characters of valid UTF-8 text, each as its own bytes.
std::vector<std::string> Characters(const std::string& utf8)
{
    std::vector<std::string> characters;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(utf8.substr(i, length));
        i += length;
    }
    return characters;
}

// Why SASLprep does not keep a password as typed: a character it drops or
// turns into a plain space (a no-break space, a soft hyphen, a zero-width
// joiner) is one the user cannot see; anything else is another form of a
// character (a ligature such as "ﬁ", a full-width or superscript letter, a
// letter and its accent typed as two characters).
Failure WhySaslprepChanges(const std::string& utf8)
{
    for (const std::string& character : Characters(utf8)) {
        const std::optional<std::string> prepared = standard_security::PrepareAes256Password(character);
        if (!prepared || *prepared == character)
            continue;
        return prepared->empty() || *prepared == " " ? Failure::PasswordInvisibleCharacter
                                                     : Failure::PasswordSpecialCharacter;
    }
    return Failure::PasswordSpecialCharacter;
}

} // namespace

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
    // qpdf, poppler and MuPDF hash the password as typed, pdf.js and Adobe
    // Reader after SASLprep: only a password SASLprep keeps as it is opens
    // in all of them. Beyond 127 bytes every reader cuts it alike.
    const std::optional<std::string> prepared = standard_security::PrepareAes256Password(utf8);
    if (!prepared) {
        m_refusal = Failure::PasswordRejected;
        return;
    }
    if (*prepared != utf8.substr(0, 127)) {
        m_refusal = WhySaslprepChanges(utf8);
        return;
    }
    m_bytes = utf8;
    m_handlerBytes = *prepared;
}

std::optional<Failure> RefuseForBatch(const ProtectionPassword& password)
{
    if (password.Empty())
        return Failure::EmptyPassword;
    return password.Refusal();
}

} // namespace heslovna
