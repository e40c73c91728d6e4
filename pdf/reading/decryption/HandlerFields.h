// Reaches the entries PoDoFo's security handlers keep protected: /O and /U
// (48 bytes each, 32 used before revision 5), the revision, and for AES-256
// /OE, /UE and /Perms. Never instantiated.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

class StandardFields : public PoDoFo::PdfEncrypt
{
public:
    static constexpr unsigned char (PoDoFo::PdfEncrypt::*kO)[48] = &StandardFields::m_oValue;
    static constexpr unsigned char (PoDoFo::PdfEncrypt::*kU)[48] = &StandardFields::m_uValue;
    static constexpr int PoDoFo::PdfEncrypt::*kRevision = &StandardFields::m_rValue;
};

class Aes256Fields : public PoDoFo::PdfEncryptSHABase
{
public:
    static constexpr unsigned char (PoDoFo::PdfEncryptSHABase::*kOE)[32] = &Aes256Fields::m_oeValue;
    static constexpr unsigned char (PoDoFo::PdfEncryptSHABase::*kUE)[32] = &Aes256Fields::m_ueValue;
    static constexpr unsigned char (PoDoFo::PdfEncryptSHABase::*kPerms)[16] = &Aes256Fields::m_permsValue;
};

// Whether the handler is PoDoFo's AES-256 one (revision 5 or 6).
inline bool IsAes256Handler(const PoDoFo::PdfEncrypt& handler)
{
    return handler.GetEncryptAlgorithm() == PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV3 ||
           handler.GetEncryptAlgorithm() == PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6;
}

} // namespace heslovna
