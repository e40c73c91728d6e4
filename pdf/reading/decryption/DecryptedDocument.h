// What the repairs after decryption need of a document PoDoFo has read:
// its objects, the handler that decrypted them, the encryption dictionary
// the trailer names and the bytes the parser read.
#pragma once

#include <podofo/podofo.h>

#include <istream>
#include <memory>

namespace heslovna {

class DecryptedDocument
{
public:
    virtual PoDoFo::PdfVecObjects& Objects() = 0;
    // PoDoFo's handler; nothing when PoDoFo read the document unencrypted.
    virtual const PoDoFo::PdfEncrypt* Handler() const = 0;
    // Nothing when the trailer names none or it could not be read.
    virtual const PoDoFo::PdfObject* NamedEncryptionDictionary() const = 0;
    // A new stream of exactly what the parser reads (the offsets of parsed
    // objects refer to it).
    virtual std::unique_ptr<std::istream> OpenReadStream() const = 0;

protected:
    ~DecryptedDocument() = default;
};

} // namespace heslovna
