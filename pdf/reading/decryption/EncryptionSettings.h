#pragma once

#include "StringDecryption.h"

#include <podofo/podofo.h>

#include <optional>

namespace heslovna {

class DecryptedDocument;

// What a document's encryption dictionary says about which parts are
// encrypted, as far as the reading decides before the objects are read
// (the decryptor, ObjectDecryption, reads the rest for itself).
struct EncryptionSettings
{
    // Strings and streams are stored in the clear and only embedded files
    // may be encrypted (/StmF and /StrF Identity, /EFF a standard filter):
    // the document is read as it is stored and the embedded files are
    // decrypted on their own.
    bool onlyEmbeddedFilesEncrypted = false;
    // Streams are stored in the clear (/StmF Identity) and strings are
    // encrypted: the document is read as it is stored too (PoDoFo's parser
    // would decrypt its object streams all the same), and every object is
    // then decrypted as it is read.
    bool streamsInClearStringsEncrypted = false;
    // Strings, streams or embedded files under a crypt filter that is
    // neither Identity nor declared with a standard method.
    bool streamFiltersUnsupported = false;
};

// The settings an encryption dictionary declares.
EncryptionSettings SettingsOf(const PoDoFo::PdfObject& encryptionDictionary);

// Nothing when the document has no readable encryption dictionary.
std::optional<EncryptionSettings> ReadEncryptionSettings(const DecryptedDocument& document);

// Whether the dictionary names a security handler other than the standard
// one, or a version and revision of it PoDoFo does not decrypt (it does RC4
// up to revision 4, AES-128 and AES-256). A dictionary that lacks these
// required entries, or has them in a form that is not a name or a number,
// is damaged rather than unsupported.
bool NamesUnsupportedEncryption(const PoDoFo::PdfObject& encrypt);

} // namespace heslovna
