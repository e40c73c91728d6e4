#pragma once

#include "StringDecryption.h"

#include <podofo/podofo.h>

#include <optional>

namespace heslovna {

class DecryptedDocument;

// What a document's encryption dictionary says about which parts are
// encrypted. PoDoFo 0.9.8 ignores most of it and decrypts everything with
// one handler; the repairs use these facts to undo that.
struct EncryptionSettings
{
    bool metadataEncrypted = true;
    // /StrF names the Identity filter: strings are stored in the clear.
    bool stringsInClear = false;
    // Strings and streams are stored in the clear and only embedded files
    // may be encrypted (/StmF and /StrF Identity, /EFF a standard filter):
    // the document is read as it is stored and the embedded files are
    // decrypted on their own.
    bool onlyEmbeddedFilesEncrypted = false;
    bool embeddedFilesEncrypted = true;
    // /StrF names a filter of another method than /StmF's (PoDoFo decrypts
    // strings with the streams' method): the strings' own method.
    std::optional<CryptMethod> ownStringMethod;
    // Streams or embedded files use a filter PoDoFo cannot apply on its own
    // (/StmF Identity with encrypted strings, or /EFF different from /StmF).
    bool streamFiltersUnsupported = false;
};

// The settings an encryption dictionary declares.
EncryptionSettings SettingsOf(const PoDoFo::PdfObject& encryptionDictionary);

// How the document's strings are encrypted: by the filter /StrF names, or
// (before crypt filters) as its streams are; nothing when they are stored
// in the clear.
std::optional<CryptMethod> StringMethod(const EncryptionSettings& settings, const PoDoFo::PdfEncrypt& handler);

// Nothing when the document has no readable encryption dictionary.
std::optional<EncryptionSettings> ReadEncryptionSettings(const DecryptedDocument& document);

// Whether the dictionary names a security handler other than the standard
// one, or a version and revision of it PoDoFo does not decrypt (it does RC4
// up to revision 4, AES-128 and AES-256). A dictionary that lacks these
// required entries, or has them in a form that is not a name or a number,
// is damaged rather than unsupported.
bool NamesUnsupportedEncryption(const PoDoFo::PdfObject& encrypt);

} // namespace heslovna
