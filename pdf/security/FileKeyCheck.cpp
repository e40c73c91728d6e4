/*
 * Tests a file key by decrypting the 16 bytes of /Perms with it; revisions below 5 pass untested.
 */
#include "FileKeyCheck.h"

#include "StandardCipher.h"

namespace heslovna {

using namespace PoDoFo;

bool FileKeyConfirmed(const PdfEncrypt& handler)
{
    if (handler.GetRevision() < 5)
        return true;
    const auto& aes256 = static_cast<const PdfEncryptSHABase&>(handler);
    const standard_cipher::Bytes key(handler.GetEncryptionKey(), handler.GetEncryptionKey() + 32);
    // One CBC block under a zero IV equals ECB, the mode used for /Perms.
    const standard_cipher::Bytes zeroIv(16, 0);
    try {
        const standard_cipher::Bytes perms =
            standard_cipher::AesCbcDecryptBlocks(key, zeroIv.data(), aes256.GetPermsValue(), 16);
        return perms[9] == 'a' && perms[10] == 'd' && perms[11] == 'b';
    } catch (const PdfError&) {
        return false;
    }
}

} // namespace heslovna
