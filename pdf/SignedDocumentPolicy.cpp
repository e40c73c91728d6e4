#include "SignedDocumentPolicy.h"

#include "reading/PdfInput.h"
#include "reading/SignatureDetection.h"

namespace heslovna {

namespace {
SignedDocumentPolicy* g_policy = nullptr;
}

ScopedSignedDocumentPolicy::ScopedSignedDocumentPolicy(SignedDocumentPolicy& policy)
    : m_previous(g_policy)
{
    g_policy = &policy;
}

ScopedSignedDocumentPolicy::~ScopedSignedDocumentPolicy()
{
    g_policy = m_previous;
}

bool MayRewriteIfSigned(PdfInput& document)
{
    if (!g_policy || !HasSignedField(document.Objects(), document.Trailer()))
        return true;
    return g_policy->MayRewrite(document.Path());
}

} // namespace heslovna
