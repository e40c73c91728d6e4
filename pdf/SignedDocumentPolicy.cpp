/*
 * Holds one policy pointer per thread and puts the routines' question about writing to it. Scopes
 * nest, since each remembers the pointer it replaced.
 */
#include "SignedDocumentPolicy.h"

#include "reading/PdfInput.h"
#include "reading/SignatureDetection.h"

namespace heslovna {

namespace {
// Each of a batch's workers has its own.
thread_local SignedDocumentPolicy* g_policy = nullptr;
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
    // Without a policy the answer is known, so the document is not searched for a signature.
    if (!g_policy)
        return true;
    return MayWriteCopy(document.Path(), HasSignedField(document.Objects(), document.Trailer(), document.LoadedObjects()));
}

bool MayWriteCopy(const std::filesystem::path& input, bool isSigned)
{
    return !g_policy || g_policy->MayWrite(input, isSigned);
}

} // namespace heslovna
