/*
 * Decides for the strings and streams of an encrypted document whether they are encrypted and how,
 * and sets up their decryption. The constructor copies the file key out of the handler and
 * resolves the document-wide filters once; StreamMethod() then chooses between those and a
 * stream's own filter, and the method it returns is what Decrypting() takes. Crypt filter names go
 * through ResolveFilter(), which keeps an unknown filter apart from data in the clear. An unknown
 * filter for strings throws from the constructor, one for streams only when a stream that uses it
 * is asked about.
 */
#include "ObjectDecryption.h"

#include "OwnCryptFilter.h"
#include "security/SignatureContents.h"

#include <string_view>

namespace heslovna {

using namespace PoDoFo;

namespace {

std::optional<PdfName> NameEntry(const PdfDictionary& dictionary, const char* key)
{
    const PdfObject* entry = dictionary.GetKey(PdfName(key));
    return entry && entry->IsName() ? std::optional<PdfName>(entry->GetName()) : std::nullopt;
}

// A /V that is missing or no number counts as below 4, so everything is then taken as RC4.
bool UsesCryptFilters(const PdfDictionary& encryption)
{
    const PdfObject* version = encryption.GetKey(PdfName("V"));
    return version && version->IsNumber() && version->GetNumber() >= 4;
}

bool HasType(const PdfDictionary& dictionary, const char* type)
{
    const std::optional<PdfName> name = NameEntry(dictionary, "Type");
    return name && *name == PdfName(type);
}

// Some producers store the XMP packet in the clear though the file says
// its metadata is encrypted; encrypted data never begins like a packet.
bool ReadsAsXmpPacket(std::string_view stored)
{
    // A byte order mark and white space may come before the packet. Data shorter than a marker
    // just fails to match, as substr() gives what there is.
    if (stored.substr(0, 3) == "\xEF\xBB\xBF")
        stored.remove_prefix(3);
    while (!stored.empty() && PdfTokenizer::IsWhitespace(stored.front()))
        stored.remove_prefix(1);
    return stored.substr(0, 9) == "<?xpacket" || stored.substr(0, 10) == "<x:xmpmeta";
}

// Room for a 3-byte mark, 3 bytes of white space and the longer marker of 10 bytes.
constexpr size_t kXmpStart = 16;

} // namespace

FilterUse ResolveFilter(const PdfDictionary& encryption, const std::optional<PdfName>& name)
{
    if (!UsesCryptFilters(encryption))
        return {true, CryptMethod::Rc4};
    // An absent /StmF, /StrF or own filter name means Identity.
    if (!name || *name == PdfName("Identity"))
        return {true, std::nullopt};
    // A name without a usable method gives known false and no method, while Identity gives known
    // true and no method. Callers must therefore test known before they take a missing method to
    // mean data in the clear.
    const std::optional<CryptMethod> method = FilterMethod(encryption, *name);
    return {method.has_value(), method};
}

bool NamesUnknownCryptFilter(const PdfDictionary& encryption)
{
    const std::optional<PdfName> streams = NameEntry(encryption, "StmF");
    const std::optional<PdfName> files = NameEntry(encryption, "EFF");
    return !ResolveFilter(encryption, NameEntry(encryption, "StrF")).known ||
           !ResolveFilter(encryption, streams).known || !ResolveFilter(encryption, files ? files : streams).known;
}

PdfDictionary WithDirectCryptFilters(const PdfDictionary& encryption,
                                     const std::function<const PdfObject*(const PdfReference&)>& resolve)
{
    // Follows one reference; a filter that resolves to nothing is left out of the new /CF.
    const auto direct = [&resolve](const PdfObject* value) {
        return value && value->IsReference() ? resolve(value->GetReference()) : value;
    };
    PdfDictionary result = encryption;
    const PdfObject* filters = direct(encryption.GetKey(PdfName("CF")));
    if (!filters || !filters->IsDictionary())
        return result;
    PdfDictionary directFilters;
    for (const auto& [name, filter] : filters->GetDictionary().GetKeys())
        if (const PdfObject* value = direct(filter))
            directFilters.AddKey(name, *value);
    result.AddKey(PdfName("CF"), directFilters);
    return result;
}

// The handler gives its key length in bits, so 128 bits copy 16 bytes. Key and dictionary are
// copies, and later calls do not need the originals.
ObjectDecryption::ObjectDecryption(const PdfEncrypt& handler, const PdfDictionary& encryption, DamagedData damaged)
    : m_fileKey(handler.GetEncryptionKey(), handler.GetEncryptionKey() + handler.GetKeyLength() / 8)
    , m_revision(handler.GetRevision())
    , m_encryption(encryption)
    , m_damaged(damaged)
{
    const std::optional<PdfName> streams = NameEntry(encryption, "StmF");
    const std::optional<PdfName> files = NameEntry(encryption, "EFF");
    m_streams = ResolveFilter(encryption, streams);
    // An absent /EFF means the streams' filter.
    m_embeddedFiles = ResolveFilter(encryption, files ? files : streams);
    const PdfObject* metadata = encryption.GetKey(PdfName("EncryptMetadata"));
    // Only an explicit false turns this off; an entry that is absent or no boolean means
    // encrypted.
    m_metadataEncrypted = !metadata || !metadata->IsBool() || metadata->GetBool();
    const FilterUse strings = ResolveFilter(encryption, NameEntry(encryption, "StrF"));
    if (!strings.known)
        PODOFO_RAISE_ERROR_INFO(ePdfError_UnsupportedFilter, "strings under an undeclared crypt filter");
    if (strings.method)
        m_strings = std::make_unique<StringDecryption>(handler, *strings.method);
}

// The stream's own /Crypt filter wins over what the stream is. With /V 4, an embedded file whose
// /Crypt names no filter is thus read as Identity, in the clear, whatever /EFF says. Metadata is
// looked at last, and storedStart is not called when the dictionary already says that metadata is
// in the clear.
std::optional<CryptMethod> ObjectDecryption::StreamMethod(const PdfDictionary& dictionary,
                                                          const std::function<std::string(size_t)>& storedStart,
                                                          bool embeddedFile) const
{
    FilterUse use = m_streams;
    if (const std::optional<PdfName> own = OwnCryptFilter(dictionary))
        use = ResolveFilter(m_encryption, own);
    else if (embeddedFile || HasType(dictionary, "EmbeddedFile"))
        use = m_embeddedFiles;
    else if (HasType(dictionary, "Metadata") && (!m_metadataEncrypted || ReadsAsXmpPacket(storedStart(kXmpStart))))
        return std::nullopt;
    if (!use.known)
        PODOFO_RAISE_ERROR_INFO(ePdfError_UnsupportedFilter, "a stream under an undeclared crypt filter");
    return use.method;
}

// Before revision 5 an object's key depends on its object and generation numbers, so owner must be
// the object that holds the stream, not one that refers to it.
std::unique_ptr<DecryptingInputStream> ObjectDecryption::Decrypting(PdfInputStream& stored, pdf_long length,
                                                                    const PdfReference& owner, CryptMethod method) const
{
    const bool aes = method == CryptMethod::Aes;
    return std::make_unique<DecryptingInputStream>(
        stored, length, method, standard_cipher::ObjectKey(m_fileKey, owner, m_revision, aes), m_damaged);
}

// The caller must know that this is a signature dictionary, as its type is not checked here.
void ObjectDecryption::KeepStoredSignatureContents(PdfVariant& decrypted, const PdfVariant& stored)
{
    const PdfObject* contents = stored.IsDictionary() ? stored.GetDictionary().GetKey(PdfName("Contents")) : nullptr;
    const PdfObject* own = decrypted.IsDictionary() ? decrypted.GetDictionary().GetKey(PdfName("Contents")) : nullptr;
    if (!contents || !contents->IsHexString() || !own || !own->IsString())
        return;
    // 0x30 is the tag of a DER sequence, with which a CMS signature begins.
    const auto startsAsDer = [](const PdfObject& value) {
        return value.GetString().GetLength() > 0 && static_cast<unsigned char>(value.GetString().GetString()[0]) == 0x30;
    };
    // Stored bytes that begin with 30 are kept. If they begin with 8F and the decrypted ones with
    // 30, the decrypted value stays; if neither begins with 30, the stored one is taken.
    if (!startsAsDer(*contents) && startsAsDer(*own))
        return;
    decrypted.GetDictionary().AddKey(PdfName("Contents"), *contents);
}

} // namespace heslovna
