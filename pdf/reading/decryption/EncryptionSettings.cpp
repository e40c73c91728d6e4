/*
 * Reads an encryption dictionary and sorts it into what the readers must know: which kinds of data
 * are stored in the clear, and whether the scheme is one they handle. SettingsOf works on a given
 * dictionary, and ReadEncryptionSettings applies it to the one a document names.
 */
#include "EncryptionSettings.h"

#include "DecryptedDocument.h"
#include "ObjectDecryption.h"

namespace heslovna {

using namespace PoDoFo;

namespace {

// An entry of another type counts as absent, so a /StrF that is a number reads as Identity below.
std::optional<PdfName> NameEntry(const PdfDictionary& dictionary, const char* key)
{
    const PdfObject* entry = dictionary.GetKey(PdfName(key));
    if (entry && entry->IsName())
        return entry->GetName();
    return std::nullopt;
}

} // namespace

EncryptionSettings SettingsOf(const PdfObject& encrypt)
{
    EncryptionSettings settings;
    if (!encrypt.IsDictionary())
        return settings;
    const PdfDictionary& dictionary = encrypt.GetDictionary();
    const PdfObject* version = dictionary.GetKey(PdfName("V"));
    // Below version 4 the two flags set here keep their defaults, whatever /StrF and /StmF say.
    if (version && version->IsNumber() && version->GetNumber() >= 4) {
        const PdfName identity("Identity");
        const std::optional<PdfName> strings = NameEntry(dictionary, "StrF");
        const std::optional<PdfName> streams = NameEntry(dictionary, "StmF");
        // Absent /StrF or /StmF mean Identity as well.
        const bool stringsInClear = !strings || *strings == identity;
        const bool streamsInClear = !streams || *streams == identity;
        settings.onlyEmbeddedFilesEncrypted = streamsInClear && stringsInClear;
        // With /StmF absent and /StrF naming another filter than Identity, this flag is true and
        // the one above false.
        settings.streamsInClearStringsEncrypted = streamsInClear && !stringsInClear;
    }
    settings.streamFiltersUnsupported |= NamesUnknownCryptFilter(dictionary);
    return settings;
}

bool NamesUnsupportedEncryption(const PdfObject& encrypt)
{
    if (!encrypt.IsDictionary())
        return false;
    const PdfDictionary& dictionary = encrypt.GetDictionary();
    const std::optional<PdfName> filter = NameEntry(dictionary, "Filter");
    if (filter && *filter != PdfName("Standard"))
        return true;
    const PdfObject* version = dictionary.GetKey(PdfName("V"));
    const PdfObject* revision = dictionary.GetKey(PdfName("R"));
    // Missing or mistyped entries give false: true is kept for a dictionary that clearly names
    // another scheme, such as version 5 with revision 4.
    if (!filter || !version || !version->IsNumber() || !revision || !revision->IsNumber())
        return false;
    const pdf_int64 v = version->GetNumber();
    const pdf_int64 r = revision->GetNumber();
    switch (v) {
    case 1:
    case 2:
    case 3:
        return r < 2 || r > 4;
    case 4:
        return r != 4;
    case 5:
        return r != 5 && r != 6;
    default:
        return true;
    }
}

std::optional<EncryptionSettings> ReadEncryptionSettings(const DecryptedDocument& document)
{
    const PdfObject* encrypt = document.NamedEncryptionDictionary();
    // Empty, not default settings, so that callers can tell an unreadable dictionary from one that
    // sets nothing special.
    if (!encrypt || !encrypt->IsDictionary())
        return std::nullopt;
    return SettingsOf(*encrypt);
}

} // namespace heslovna
