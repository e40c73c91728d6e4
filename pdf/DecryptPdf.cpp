/*
 * Passes one removal request to RemoveProtection and its outcome to ReportResult, adding no logic.
 */
#include "DecryptPdf.h"

#include "MessageReporter.h"
#include "RemoveProtection.h"

void DecryptPdf(const std::filesystem::path& input, const std::filesystem::path& output, const std::string& password)
{
    heslovna::ReportResult(heslovna::RemoveProtection(input, output, password));
}
