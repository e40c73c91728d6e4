#include "PasswordPolicy.h"

#include "Messages.h"
#include "security/PasswordEncoding.h"
#include "security/StandardEncryption.h"

namespace heslovna {

using PoDoFo::PdfEncrypt;

std::optional<std::string> RefuseEncryptionPassword(const std::string& utf8Password,
                                                    PdfEncrypt::EPdfEncryptAlgorithm algorithm)
{
    // An empty user password opens the file for anyone.
    if (utf8Password.empty())
        return std::string(messages::kEmptyPassword);
    const bool aes256 = algorithm == PdfEncrypt::ePdfEncryptAlgorithm_AESV3 ||
                        algorithm == PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6;
    if (aes256) {
        if (!standard_security::PrepareAes256Password(password::ForAes256(utf8Password)))
            return std::string(messages::kPasswordRejectedBySaslprep);
    } else if (!password::ForAes128(utf8Password)) {
        return std::string(messages::kPasswordNotAscii);
    }
    return std::nullopt;
}

} // namespace heslovna
