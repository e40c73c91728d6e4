/*
 * Loads both providers on OpenSSL 3 and records a message if anything is lacking; with older
 * versions nothing is loaded and Loaded() is true.
 */
#include "CryptoProviders.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#if OPENSSL_VERSION_MAJOR >= 3
#include <openssl/provider.h>
#endif

namespace heslovna {

CryptoProviders::CryptoProviders()
{
#if OPENSSL_VERSION_MAJOR >= 3
    m_default = OSSL_PROVIDER_load(nullptr, "default");
    m_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // A trial fetch shows that RC4 can really be obtained. The reference is released below, where
    // null is accepted too.
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (!m_default || !m_legacy || !rc4) {
        m_error = "Nepodařilo se načíst šifrovací moduly knihovny OpenSSL (poskytovatele \"legacy\" a "
                  "\"default\"). Bez nich nelze PDF soubory šifrovat ani dešifrovat. Zkontrolujte prosím "
                  "instalaci OpenSSL.";
    }
    EVP_CIPHER_free(rc4);
#endif
}

CryptoProviders::~CryptoProviders()
{
#if OPENSSL_VERSION_MAJOR >= 3
    if (m_legacy)
        OSSL_PROVIDER_unload(static_cast<OSSL_PROVIDER*>(m_legacy));
    if (m_default)
        OSSL_PROVIDER_unload(static_cast<OSSL_PROVIDER*>(m_default));
#endif
}

} // namespace heslovna
