// Asks before a batch writes a copy of a digitally signed document.
#pragma once

#include "SignedDocumentPolicy.h"

class SignedDocumentQuestion : public heslovna::SignedDocumentPolicy
{
public:
    // Yes writes the copy, No skips the file, Cancel skips it and ends the
    // batch.
    bool MayRewrite(const std::filesystem::path& input) override;
    bool BatchCancelled() const { return m_cancelled; }

private:
    bool m_cancelled = false;
};
