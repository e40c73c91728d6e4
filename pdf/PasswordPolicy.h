// Which passwords can protect files. A password is prepared once, before
// any file is touched, and the same preparation serves every file of a
// batch.
#pragma once

#include "Failure.h"
#include "security/StandardEncryption.h"

#include <optional>
#include <string>

namespace heslovna {

// A password typed as UTF-8 text, prepared for protecting files with one
// strength: the bytes the security handler takes, or why it cannot be used.
class ProtectionPassword
{
public:
    ProtectionPassword(const std::string& utf8, Strength strength);

    Strength GetStrength() const { return m_strength; }
    // Nothing when the password can protect files.
    std::optional<Failure> Refusal() const { return m_refusal; }
    // What opens the protected file: printable ASCII for AES-128, for
    // AES-256 UTF-8 exactly as typed (which SASLprep keeps). Empty while
    // refused.
    const std::string& Bytes() const { return m_bytes; }
    // What the handler hashes: Bytes(), after SASLprep for AES-256.
    const std::string& HandlerBytes() const { return m_handlerBytes; }
    bool Empty() const { return m_empty; }

private:
    Strength m_strength;
    std::optional<Failure> m_refusal;
    std::string m_bytes;
    std::string m_handlerBytes;
    bool m_empty;
};

// The check before a batch: the password's own refusal, or an empty
// password, which would open the files for anyone.
std::optional<Failure> RefuseForBatch(const ProtectionPassword& password);

} // namespace heslovna
