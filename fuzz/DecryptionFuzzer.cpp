// libFuzzer target: decryption of stored strings and streams with a fixed
// key, as every encrypted value is decrypted: AES-CBC with its padding
// checked, and RC4. The first byte chooses the key length.
#include "security/StandardCipher.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t keyLength = data[0] & 1 ? 32 : 16;
    const heslovna::standard_cipher::Bytes key(keyLength, 0x5a);
    const heslovna::standard_cipher::AesDecrypted aes =
        heslovna::standard_cipher::AesCbcDecrypt(key, data + 1, size - 1);
    if (aes.plain.size() > size)
        std::abort(); // decrypting never lengthens
    const heslovna::standard_cipher::Bytes stored(data + 1, data + size);
    if (heslovna::standard_cipher::Rc4(key, stored).size() != stored.size())
        std::abort();
    return 0;
}
