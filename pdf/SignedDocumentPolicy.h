// What the per-file routines do with a digitally signed document. Writing a
// copy (with or without encryption) invalidates its signature, so the
// program asks first and the command-line tool refuses unless told
// otherwise.
#pragma once

#include <filesystem>

namespace heslovna {

class PdfInput;

class SignedDocumentPolicy
{
public:
    virtual ~SignedDocumentPolicy() = default;
    // Asked once per signed input, after it was opened and before anything
    // is written. False skips the file; the routine then reports failure
    // through g_lastFileFailed without a message of its own.
    virtual bool MayRewrite(const std::filesystem::path& input) = 0;
    // Asked for every input once it is open, signed or not, before
    // anything is written; a batch's worker waits here for its turn.
    virtual bool MayWrite(const std::filesystem::path& input, bool isSigned)
    {
        return !isSigned || MayRewrite(input);
    }
};

// Installs a policy for the calling thread, for the lifetime of this
// object, and restores the previous one afterwards. Without one, signed
// documents are written like any other.
class ScopedSignedDocumentPolicy
{
public:
    explicit ScopedSignedDocumentPolicy(SignedDocumentPolicy& policy);
    ~ScopedSignedDocumentPolicy();
    ScopedSignedDocumentPolicy(const ScopedSignedDocumentPolicy&) = delete;
    ScopedSignedDocumentPolicy& operator=(const ScopedSignedDocumentPolicy&) = delete;

private:
    SignedDocumentPolicy* m_previous;
};

// For the routines: whether the opened document may be written, asking the
// installed policy when it is signed.
bool MayRewriteIfSigned(PdfInput& document);

// The same once it is known whether the input is signed.
bool MayWriteCopy(const std::filesystem::path& input, bool isSigned);

} // namespace heslovna
