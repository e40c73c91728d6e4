// PoDoFo builds its security handler from the encryption dictionary's
// strings and authenticates against the trailer's first identifier, both as
// it read them; for values that begin FE FF or FF FE those are not the
// bytes in the file (see ExactString.h). These put the exact bytes back.
#pragma once

#include <podofo/podofo.h>

#include <optional>

namespace heslovna {

// Copies the exact bytes of /O, /U, /OE, /UE and /Perms from `dictionary`
// into `handler`; true when any of them differed.
bool RestoreExactHandlerStrings(PoDoFo::PdfEncrypt& handler, const PoDoFo::PdfObject& dictionary);

// Whether `handler` holds exactly the /O and /U of `dictionary`: that the
// parser built it from that dictionary and no other.
bool HandlerReadFrom(const PoDoFo::PdfEncrypt& handler, const PoDoFo::PdfObject& dictionary);

// While it lives, the trailer's first identifier is a string whose bytes
// are exactly those in the file, as the handler needs them; the trailer's
// own value is restored afterwards.
class ExactDocumentId
{
public:
    explicit ExactDocumentId(PoDoFo::PdfObject& trailer);
    ~ExactDocumentId();
    ExactDocumentId(const ExactDocumentId&) = delete;
    ExactDocumentId& operator=(const ExactDocumentId&) = delete;

    // Whether PoDoFo's own reading of the identifier lost bytes.
    bool Changed() const { return m_original.has_value(); }

private:
    PoDoFo::PdfObject* m_first = nullptr;
    std::optional<PoDoFo::PdfString> m_original;
};

} // namespace heslovna
