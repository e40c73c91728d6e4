#include "FileKeyCheck.h"

#include <openssl/evp.h>

#include <memory>

namespace heslovna {

using namespace PoDoFo;

bool FileKeyConfirmed(const PdfEncrypt& handler)
{
    if (handler.GetRevision() < 5)
        return true;
    const auto& aes256 = static_cast<const PdfEncryptSHABase&>(handler);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                 &EVP_CIPHER_CTX_free);
    unsigned char perms[32] = {};
    int written = 0;
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, handler.GetEncryptionKey(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_DecryptUpdate(context.get(), perms, &written, aes256.GetPermsValue(), 16) != 1 || written != 16)
        return false;
    return perms[9] == 'a' && perms[10] == 'd' && perms[11] == 'b';
}

} // namespace heslovna
