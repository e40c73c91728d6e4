/*
 * Detects a missing /Length and finds one by trial: each candidate length gets its own handler,
 * and the first that accepts the password wins. The caller's dictionary is never altered, since
 * every attempt works on a copy.
 */
#include "KeyLengthChoice.h"

namespace heslovna {

using namespace PoDoFo;

bool KeyLengthMissing(const PdfObject& dictionary)
{
    if (!dictionary.IsDictionary() || dictionary.GetDictionary().HasKey(PdfName::KeyLength))
        return false;
    const PdfObject* version = dictionary.GetDictionary().GetKey(PdfName("V"));
    return version && version->IsNumber() && (version->GetNumber() == 2 || version->GetNumber() == 3);
}

std::unique_ptr<PdfEncrypt> WithKeyLength(const PdfObject& dictionary, pdf_int64 bits)
{
    PdfObject candidate(dictionary);
    candidate.GetDictionary().AddKey(PdfName::KeyLength, bits);
    try {
        return std::unique_ptr<PdfEncrypt>(PdfEncrypt::CreatePdfEncrypt(&candidate));
    } catch (const PdfError&) {
        return nullptr;
    }
}

std::unique_ptr<PdfObject> WithWorkingKeyLength(const PdfObject& dictionary, const std::string& password,
                                                const PdfString& documentId)
{
    // Whole bytes only, shortest first: 40, 48, 56 and so on to 128, twelve attempts at most.
    for (pdf_int64 bits = 40; bits <= 128; bits += 8) {
        const std::unique_ptr<PdfEncrypt> handler = WithKeyLength(dictionary, bits);
        // Authenticate may throw as well as refuse; either way the next length gets its turn.
        try {
            if (!handler || !handler->Authenticate(password, documentId))
                continue;
        } catch (const PdfError&) {
            continue;
        }
        auto chosen = std::make_unique<PdfObject>(dictionary);
        chosen->GetDictionary().AddKey(PdfName::KeyLength, bits);
        return chosen;
    }
    return nullptr;
}

} // namespace heslovna
