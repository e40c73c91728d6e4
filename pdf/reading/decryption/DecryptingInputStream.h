// A stream's stored data decrypted as it is read, a slice at a time, so
// that a large stream is never held twice.
#pragma once

#include "StringDecryption.h"
#include "security/StandardCipher.h"

#include <podofo/podofo.h>

#include <memory>
#include <optional>

namespace heslovna {

// What to do with AES data that is not whole blocks ending in valid
// padding (bytes lost or added in the file).
enum class DamagedData
{
    Refused,      // the read fails: the document is damaged
    KeptAsFarAsItDecrypts, // the whole blocks, decrypted; the damage is carried through
};

class DecryptingInputStream final : public PoDoFo::PdfInputStream
{
public:
    // Reads `storedLength` bytes of `stored`, encrypted by `method` with
    // the object's own `key`.
    DecryptingInputStream(PoDoFo::PdfInputStream& stored, PoDoFo::pdf_long storedLength, CryptMethod method,
                          const standard_cipher::Bytes& key, DamagedData damaged);
    ~DecryptingInputStream() override;

    PoDoFo::pdf_long Read(char* buffer, PoDoFo::pdf_long length, PoDoFo::pdf_long* totalLeft = nullptr) override;

    // Known once read to the end: the AES data was damaged (and kept).
    bool Damaged() const { return m_damaged; }

private:
    size_t ReadStored(unsigned char* into, size_t wanted);
    void DecryptNextSlice();
    void FinishAes();

    PoDoFo::PdfInputStream& m_stored;
    PoDoFo::pdf_long m_storedLeft;
    DamagedData m_onDamage;
    std::optional<standard_cipher::Rc4Stream> m_rc4;
    struct AesState;
    std::unique_ptr<AesState> m_aes;
    // Decrypted and not handed out yet.
    standard_cipher::Bytes m_plain;
    size_t m_plainAt = 0;
    bool m_finished = false;
    bool m_damaged = false;
};

} // namespace heslovna
