/*
 * Translates PoDoFo's algorithm value into the program's own strength and hands the work to
 * ProtectFile. An algorithm without a matching strength ends as a reported failure before
 * ProtectFile is called, so no output is begun.
 */
#include "EncryptPdf.h"

#include "MessageReporter.h"
#include "PasswordPolicy.h"
#include "ProtectFile.h"

#include <optional>

using PoDoFo::PdfEncrypt;

namespace {

// An empty result means refusal. Both AESV3 values lead to the same strength, so the caller cannot
// choose the revision.
std::optional<heslovna::Strength> StrengthOf(PdfEncrypt::EPdfEncryptAlgorithm algorithm)
{
    switch (algorithm) {
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV2:
        return heslovna::Strength::Aes128;
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV3:
    case PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6:
        // Always revision 6: revision 5 is deprecated and weaker.
        return heslovna::Strength::Aes256;
    default:
        return std::nullopt;
    }
}

} // namespace

void EncryptPdf(const std::filesystem::path& input, const std::filesystem::path& output,
                const std::string& userPassword, const std::string& ownerPassword,
                PdfEncrypt::EPdfEncryptAlgorithm algorithm, int permissions)
{
    const std::optional<heslovna::Strength> strength = StrengthOf(algorithm);
    if (!strength)
        return heslovna::ReportResult(heslovna::Failure::UnsupportedRequest);
    // Both passwords carry the same strength, because the rules for allowed characters depend on
    // it.
    heslovna::ReportResult(heslovna::ProtectFile(input, output, heslovna::ProtectionPassword(userPassword, *strength),
                                                 heslovna::ProtectionPassword(ownerPassword, *strength),
                                                 permissions));
}
