// The command-line tool's answer to a signed document: refused with a
// message unless --allow-signed was given.
#pragma once

#include "SignedDocumentPolicy.h"

class SignedDocumentRefusal : public heslovna::SignedDocumentPolicy
{
public:
    explicit SignedDocumentRefusal(bool allowSigned)
        : m_allowSigned(allowSigned)
    {
    }
    bool MayRewrite(const std::filesystem::path& input) override;

private:
    bool m_allowSigned;
};
