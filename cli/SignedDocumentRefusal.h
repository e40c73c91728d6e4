// The command-line tool's answer to a signed document: refused (the tool
// then prints kSignedRefused) unless --allow-signed was given.
#pragma once

#include "SignedDocumentPolicy.h"

inline constexpr const char* kSignedRefused =
    "Dokument je digitálně podepsán a v kopii by podpis nebyl platný; soubor nebyl zpracován "
    "(--allow-signed jej přesto zpracuje)";

class SignedDocumentRefusal : public heslovna::SignedDocumentPolicy
{
public:
    explicit SignedDocumentRefusal(bool allowSigned)
        : m_allowSigned(allowSigned)
    {
    }
    bool MayRewrite(const std::filesystem::path&) override { return m_allowSigned; }

private:
    bool m_allowSigned;
};
