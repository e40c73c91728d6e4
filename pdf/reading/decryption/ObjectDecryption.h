// The one decryptor of an encrypted document: built once from the key
// the password proved and the encryption dictionary the trailer names,
// then asked for each object as it is read. Strings go by /StrF, streams
// by their own /Crypt filter or else /StmF, embedded files by /EFF, the
// XMP metadata as /EncryptMetadata says; a crypt filter is chosen for
// each stream when it is read, as its dictionary says.
#pragma once

#include "DecryptingInputStream.h"
#include "StringDecryption.h"

#include <podofo/podofo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace heslovna {

// What a crypt filter name stands for in an encryption dictionary.
struct FilterUse
{
    bool known = true;                 // Identity, or a declared filter of a standard method
    std::optional<CryptMethod> method; // nothing: stored in the clear
};

// `name` as /StmF, /StrF, /EFF or a stream's own /Crypt filter names it;
// before crypt filters (/V below 4) every stream and string is RC4.
FilterUse ResolveFilter(const PoDoFo::PdfDictionary& encryption, const std::optional<PoDoFo::PdfName>& name);

// Whether the dictionary names, for strings, streams or embedded files, a
// crypt filter that is neither Identity nor declared with a standard method.
bool NamesUnknownCryptFilter(const PoDoFo::PdfDictionary& encryption);

// The encryption dictionary with /CF and each crypt filter in it direct,
// `resolve` giving the objects references name.
PoDoFo::PdfDictionary WithDirectCryptFilters(
    const PoDoFo::PdfDictionary& encryption,
    const std::function<const PoDoFo::PdfObject*(const PoDoFo::PdfReference&)>& resolve);

class ObjectDecryption
{
public:
    // `handler` has authenticated the password; `encryption` is the
    // dictionary the trailer names.
    ObjectDecryption(const PoDoFo::PdfEncrypt& handler, const PoDoFo::PdfDictionary& encryption, DamagedData damaged);

    // Nothing when the strings are stored in the clear.
    const StringDecryption* Strings() const { return m_strings.get(); }

    // The method the data of stream `dictionary` is encrypted with; nothing
    // when it is stored in the clear. `storedStart` gives the first bytes
    // of the data as stored (asked only for a metadata stream). Throws
    // PoDoFo::PdfError for a crypt filter the document does not declare.
    // `embeddedFile`: an /EF dictionary names it as an embedded file
    // (its /Type is optional).
    std::optional<CryptMethod> StreamMethod(const PoDoFo::PdfDictionary& dictionary,
                                            const std::function<std::string(size_t)>& storedStart,
                                            bool embeddedFile = false) const;

    // The data `length` bytes of `stored` hold, decrypted for `owner`.
    std::unique_ptr<DecryptingInputStream> Decrypting(PoDoFo::PdfInputStream& stored, PoDoFo::pdf_long length,
                                                      const PoDoFo::PdfReference& owner, CryptMethod method) const;

    // A signature's /Contents is stored in the clear (it signs the file's
    // bytes): `decrypted` takes it from `stored`, unless only the decrypted
    // one reads as a signature, as for a producer that encrypted it.
    static void KeepStoredSignatureContents(PoDoFo::PdfVariant& decrypted, const PoDoFo::PdfVariant& stored);

private:
    standard_cipher::Bytes m_fileKey;
    int m_revision;
    PoDoFo::PdfDictionary m_encryption;
    FilterUse m_streams;
    FilterUse m_embeddedFiles;
    bool m_metadataEncrypted = true;
    DamagedData m_damaged;
    std::unique_ptr<StringDecryption> m_strings;
};

} // namespace heslovna
