#pragma once

#include <string>

namespace heslovna {

// Loads OpenSSL's "legacy" and "default" providers for the lifetime of the
// object. PoDoFo needs RC4 (only in "legacy" on OpenSSL 3) to derive AES-128
// keys and to open older files; loading "legacy" alone would hide the
// built-in "default" provider, so both are loaded.
class CryptoProviders
{
public:
    CryptoProviders();
    ~CryptoProviders();
    CryptoProviders(const CryptoProviders&) = delete;
    CryptoProviders& operator=(const CryptoProviders&) = delete;

    bool Loaded() const { return m_error.empty(); }
    // A user-facing explanation (Czech, UTF-8) when loading failed.
    const std::string& ErrorText() const { return m_error; }

private:
    void* m_legacy = nullptr;
    void* m_default = nullptr;
    std::string m_error;
};

} // namespace heslovna
