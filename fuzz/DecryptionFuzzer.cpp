// libFuzzer target: decryption of stored strings and streams with a fixed
// key, as every encrypted value is decrypted: AES-CBC with its padding
// checked, and RC4, whole and as the stream decryptor does it a slice at a
// time. The first byte chooses the key length.
#include "reading/decryption/DecryptingInputStream.h"
#include "security/StandardCipher.h"

#include <cstdlib>
#include <string>

namespace {

using heslovna::CryptMethod;
using heslovna::DamagedData;
using heslovna::standard_cipher::Bytes;

// What the stream decryptor gives for `stored`; `refused` when it throws.
std::string Streamed(const Bytes& stored, CryptMethod method, const Bytes& key, DamagedData damaged, bool& refused)
{
    PoDoFo::PdfMemoryInputStream input(reinterpret_cast<const char*>(stored.data()),
                                       static_cast<PoDoFo::pdf_long>(stored.size()));
    heslovna::DecryptingInputStream decrypting(input, static_cast<PoDoFo::pdf_long>(stored.size()), method, key, damaged);
    std::string plain;
    char piece[5000];
    refused = false;
    try {
        for (PoDoFo::pdf_long got; (got = decrypting.Read(piece, sizeof piece)) > 0;)
            plain.append(piece, static_cast<size_t>(got));
    } catch (const PoDoFo::PdfError&) {
        refused = true;
    }
    return plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t keyLength = data[0] & 1 ? 32 : 16;
    const Bytes key(keyLength, 0x5a);
    const heslovna::standard_cipher::AesDecrypted aes = heslovna::standard_cipher::AesCbcDecrypt(key, data + 1, size - 1);
    if (aes.plain.size() > size)
        std::abort(); // decrypting never lengthens
    const Bytes stored(data + 1, data + size);
    const Bytes rc4 = heslovna::standard_cipher::Rc4(key, stored);
    if (rc4.size() != stored.size())
        std::abort();
    // Slice by slice, the same bytes as whole; damaged data refused or kept.
    bool refused = false;
    if (Streamed(stored, CryptMethod::Rc4, key, DamagedData::Refused, refused) != std::string(rc4.begin(), rc4.end()))
        std::abort();
    const std::string kept = Streamed(stored, CryptMethod::Aes, key, DamagedData::KeptAsFarAsItDecrypts, refused);
    if (refused || (stored.size() >= 16 && kept != std::string(aes.plain.begin(), aes.plain.end())))
        std::abort();
    Streamed(stored, CryptMethod::Aes, key, DamagedData::Refused, refused);
    const bool onlyVector = stored.size() == 16;
    if (stored.size() >= 32 && refused == aes.padded && !onlyVector)
        std::abort();
    return 0;
}
