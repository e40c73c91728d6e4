// PoDoFo runs an AES-256 password through SASLprep before hashing it and
// refuses one that SASLprep prohibits (an emoji, a tab), so a file that
// another program protected with such a password's bytes as typed never
// opens, though other readers open it. When the bytes as given open the
// file by our own check of /U or /O, PoDoFo's handler is shown, while it
// authenticates, user entries that a plain stand-in password opens with the
// very same file key; its own entries come back afterwards.
#pragma once

#include <podofo/podofo.h>

#include <string>

namespace heslovna {

class StandInPassword
{
public:
    StandInPassword(PoDoFo::PdfEncrypt& handler, const std::string& password);
    ~StandInPassword();
    StandInPassword(const StandInPassword&) = delete;
    StandInPassword& operator=(const StandInPassword&) = delete;

    // What to give the handler: the password itself, or the stand-in.
    const std::string& Password() const { return m_password; }

private:
    PoDoFo::PdfEncrypt& m_handler;
    std::string m_password;
    bool m_standingIn = false;
    int m_revision = 0;
    unsigned char m_user[48] = {};
    unsigned char m_userKey[32] = {};
};

} // namespace heslovna
