#pragma once

#include <podofo/podofo.h>

#include <optional>

class PdfInput;

// What a document's encryption dictionary says about which parts are
// encrypted. PoDoFo 0.9.8 ignores most of it and decrypts everything with
// one handler; the repairs use these facts to undo that.
struct EncryptionSettings
{
    bool metadataEncrypted = true;
    // /StrF names the Identity filter: strings are stored in the clear.
    bool stringsInClear = false;
    // Streams or embedded files use a filter PoDoFo cannot apply on its own
    // (/StmF Identity, or /EFF different from /StmF).
    bool streamFiltersUnsupported = false;
};

// Nothing when the document has no readable encryption dictionary.
std::optional<EncryptionSettings> ReadEncryptionSettings(PdfInput& document);
