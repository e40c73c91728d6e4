/*
 * Answers whether a signed document may be rewritten from the one setting given at construction,
 * and reports the reason when the answer is no.
 */
#include "SignedDocumentRefusal.h"

#include "MessageReporter.h"
#include "Messages.h"

namespace {
constexpr const char* kSignedRefused =
    "Dokument je digitálně podepsán a v kopii by podpis nebyl platný; soubor nebyl zpracován "
    "(--allow-signed jej přesto zpracuje)";
}

bool SignedDocumentRefusal::MayRewrite(const std::filesystem::path&)
{
    if (!m_allowSigned)
        heslovna::ReportMessage(kSignedRefused, heslovna::messages::kMessageCaption);
    return m_allowSigned;
}
