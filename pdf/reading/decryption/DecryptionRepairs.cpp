#include "DecryptionRepairs.h"

#include "DecryptedDocument.h"
#include "EncryptionSettings.h"
#include "StringDecryption.h"
#include "reading/ObjectLocator.h"
#include "reading/PreflightScan.h"
#include "reading/StoredObject.h"
#include "security/SignatureContents.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

// The document's encryption is arranged in a way these repairs cannot
// turn into a faithful plain copy.
class UnsupportedEncryption : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

bool HasName(const PdfObject& dictionaryObject, const char* key, const char* value)
{
    const PdfObject* entry = dictionaryObject.GetDictionary().GetKey(PdfName(key));
    return entry && entry->IsName() && entry->GetName() == PdfName(value);
}

// PKCS#7 padding as AES-CBC leaves it: n bytes of value n, 1 <= n <= 16.
// PoDoFo keeps a UTF-16 string without its byte order mark, which counts
// towards the padded length all the same.
void StripAesPadding(PdfObject& object)
{
    const PdfString& string = object.GetString();
    const pdf_long stored = static_cast<pdf_long>(string.GetLength());
    const pdf_long length = stored + (string.IsUnicode() ? 2 : 0);
    if (stored == 0 || length % 16 != 0)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(string.GetString());
    const unsigned char padding = bytes[stored - 1];
    if (padding == 0 || padding > 16 || padding > stored)
        return;
    for (pdf_long i = stored - padding; i < stored; ++i)
        if (bytes[i] != padding)
            return;
    const pdf_long kept = stored - padding;
    if (string.IsUnicode() && kept % 2 != 0)
        return;
    // Rebuilt from hex digits: PdfString's byte constructor would take a
    // leading FF FE for a byte order mark and swap the bytes after it.
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex = string.IsUnicode() ? "FEFF" : "";
    for (pdf_long i = 0; i < kept; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0F];
    }
    PdfString unpadded;
    unpadded.SetHexData(hex.data(), static_cast<pdf_long>(hex.size()));
    // Assign the value only: the object keeps its reference.
    static_cast<PdfVariant&>(object) = PdfVariant(unpadded);
}

void StripPaddingBelow(PdfObject& object, int depth)
{
    // Deeper than the pre-parse check admits: refuse rather than keep padding.
    if (depth > kMaxNesting)
        throw UnsupportedEncryption("strings nested too deep to repair");
    if (object.IsString() || object.IsHexString()) {
        StripAesPadding(object);
    } else if (object.IsArray()) {
        for (PdfObject& item : object.GetArray())
            StripPaddingBelow(item, depth + 1);
    } else if (object.IsDictionary()) {
        for (auto& entry : object.GetDictionary().GetKeys())
            StripPaddingBelow(*entry.second, depth + 1);
    }
}

bool IsEncryptedAes256(const PdfEncrypt* encryption)
{
    return encryption && (encryption->GetEncryptAlgorithm() == PdfEncrypt::ePdfEncryptAlgorithm_AESV3 ||
                          encryption->GetEncryptAlgorithm() == PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6);
}

// Of the objects the parser lists (stored objects are repaired as they
// are read).
bool DecryptedByPodofo(const PdfObject& object)
{
    // Objects read from object streams were never encrypted on their own,
    // and neither are cross-reference streams. (PoDoFo never puts the
    // encryption dictionary into the object list.)
    if (!dynamic_cast<const PdfParserObject*>(&object))
        return false;
    return !(object.IsDictionary() && HasName(object, "Type", "XRef"));
}

// Index of the /Crypt filter in the stream's /Filter (a name or an array), if any.
std::optional<size_t> CryptFilterIndex(const PdfObject& stream)
{
    const PdfObject* filter = stream.GetDictionary().GetKey(PdfName::KeyFilter);
    if (filter && filter->IsName() && filter->GetName() == PdfName("Crypt"))
        return 0;
    if (!filter || !filter->IsArray())
        return std::nullopt;
    const PdfArray& filters = filter->GetArray();
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i].IsName() && filters[i].GetName() == PdfName("Crypt"))
            return i;
    return std::nullopt;
}

// A stream's own /Crypt filter (Identity in practice) only makes sense in an
// encrypted file, and a new encryption must not be bypassed by it.
void RemoveCryptFilter(PdfObject& stream)
{
    const std::optional<size_t> index = CryptFilterIndex(stream);
    if (!index)
        return;
    PdfDictionary& dictionary = stream.GetDictionary();
    if (dictionary.GetKey(PdfName::KeyFilter)->IsName()) {
        dictionary.RemoveKey(PdfName::KeyFilter);
        dictionary.RemoveKey(PdfName("DecodeParms"));
        return;
    }
    PdfArray filters = dictionary.GetKey(PdfName::KeyFilter)->GetArray();
    filters.erase(filters.begin() + static_cast<long>(*index));
    const PdfObject* parameters = dictionary.GetKey(PdfName("DecodeParms"));
    if (parameters && parameters->IsArray()) {
        PdfArray remaining = parameters->GetArray();
        if (*index < remaining.size())
            remaining.erase(remaining.begin() + static_cast<long>(*index));
        if (remaining.empty())
            dictionary.RemoveKey(PdfName("DecodeParms"));
        else
            dictionary.AddKey(PdfName("DecodeParms"), remaining);
    }
    if (filters.empty())
        dictionary.RemoveKey(PdfName::KeyFilter);
    else
        dictionary.AddKey(PdfName::KeyFilter, filters);
}

// PoDoFo remembers where an object's body starts, after "N G obj"; finds
// the start of that header.
pdf_int64 HeaderStart(std::istream& file, pdf_int64 bodyOffset)
{
    const pdf_int64 from = std::max<pdf_int64>(0, bodyOffset - 64);
    std::string window(static_cast<size_t>(bodyOffset - from), '\0');
    file.clear();
    file.seekg(from);
    file.read(window.data(), static_cast<std::streamsize>(window.size()));
    const size_t keyword = window.rfind("obj");
    if (!file || keyword == std::string::npos)
        throw UnsupportedEncryption("object header not found");
    // Back over "<generation> <number>" and the blanks around them.
    size_t at = keyword;
    for (int numbers = 0; numbers < 2; ++numbers) {
        while (at > 0 && PdfTokenizer::IsWhitespace(window[at - 1]))
            --at;
        while (at > 0 && isdigit(static_cast<unsigned char>(window[at - 1])))
            --at;
    }
    return from + static_cast<pdf_int64>(at);
}

// Parses the object again straight from the file, without decryption.
std::unique_ptr<PdfParserObject> ParseInTheClear(DecryptedDocument& document, std::istream& file, const PdfObject& stale)
{
    const auto& parsed = static_cast<const PdfParserObject&>(stale);
    const pdf_int64 start = HeaderStart(file, parsed.GetOffset());
    auto clear = ParseObjectAt(file, document.Objects(), static_cast<pdf_long>(start), false);
    if (clear->Reference() != stale.Reference())
        throw UnsupportedEncryption("object moved");
    return clear;
}

// Some producers store the XMP packet in the clear though the file says its
// metadata is encrypted; readers that decrypt it get noise, or nothing.
// Encrypted data never begins like a packet.
bool ReadsAsXmpPacket(std::string_view stored)
{
    if (stored.substr(0, 3) == "\xEF\xBB\xBF")
        stored.remove_prefix(3);
    while (!stored.empty() && PdfTokenizer::IsWhitespace(stored.front()))
        stored.remove_prefix(1);
    return stored.substr(0, 9) == "<?xpacket" || stored.substr(0, 10) == "<x:xmpmeta";
}

bool IsMetadataStream(const PdfObject& object, bool hasStream)
{
    return hasStream && object.IsDictionary() && HasName(object, "Type", "Metadata");
}

constexpr size_t kXmpStart = 16;

// Whether a parser object's stream data, as stored, is an XMP packet.

bool StoredAsXmpPacket(DecryptedDocument& document, std::istream& file, const PdfObject& object)
{
    try {
        const std::unique_ptr<PdfParserObject> clear = ParseInTheClear(document, file, object);
        char* raw = nullptr;
        pdf_long length = 0;
        clear->GetStream()->GetCopy(&raw, &length);
        const std::unique_ptr<char, decltype(&podofo_free)> owned(raw, &podofo_free);
        return raw && ReadsAsXmpPacket(std::string_view(raw, static_cast<size_t>(std::min<pdf_long>(length, kXmpStart))));
    } catch (const std::exception&) {
        return false;
    } catch (const PdfError&) {
        return false;
    }
}

// Streams stored in the clear: the whole object is taken from the file.
// Objects whose strings are stored in the clear: the value is taken from
// the file and PoDoFo's decrypted stream data is kept.
void RereadInTheClear(DecryptedDocument& document, const std::vector<PdfObject*>& clearStreams,
                      const std::vector<PdfObject*>& clearStrings, const StringDecryption* ownStrings)
{
    if (clearStreams.empty() && clearStrings.empty())
        return;
    const std::unique_ptr<std::istream> stream = document.OpenReadStream();
    std::istream& file = *stream;
    for (PdfObject* stale : clearStreams) {
        std::unique_ptr<PdfParserObject> clear = ParseInTheClear(document, file, *stale);
        std::unique_ptr<PdfObject> removed(document.Objects().RemoveObject(stale->Reference(), false));
        document.Objects().push_back(clear.release());
    }
    for (PdfObject* target : clearStrings) {
        const bool hasStream = target->HasStream();
        if (hasStream)
            target->GetStream(); // decrypt the data before the dictionary changes
        std::unique_ptr<PdfParserObject> clear = ParseInTheClear(document, file, *target);
        static_cast<PdfVariant&>(*target) = static_cast<const PdfVariant&>(*clear);
        if (ownStrings)
            ownStrings->DecryptBelow(*target, target->Reference());
        if (hasStream)
            target->GetDictionary().AddKey(PdfName::KeyLength,
                                           static_cast<pdf_int64>(target->GetStream()->GetLength()));
    }
}

// A signature's /Contents was stored in the clear; PoDoFo "decrypted" it
// all the same. The value in the file is taken, unless only PoDoFo's reading
// looks like a signature (DER starts with a SEQUENCE), as it would for a
// producer that encrypted it against the rule.
void KeepStoredSignatureContents(PdfObject& signature, const PdfVariant& stored)
{
    const PdfObject* contents = stored.IsDictionary() ? stored.GetDictionary().GetKey(PdfName("Contents")) : nullptr;
    if (!contents || !contents->IsHexString())
        return;
    auto startsAsDer = [](const PdfObject& value) {
        return value.GetString().GetLength() > 0 && static_cast<unsigned char>(value.GetString().GetString()[0]) == 0x30;
    };
    const PdfObject& decrypted = *signature.GetDictionary().GetKey(PdfName("Contents"));
    if (!startsAsDer(*contents) && startsAsDer(decrypted))
        return;
    signature.GetDictionary().AddKey(PdfName("Contents"), *contents);
}

void RestoreSignatureContents(DecryptedDocument& document, const std::vector<PdfObject*>& signatures)
{
    if (signatures.empty())
        return;
    const std::unique_ptr<std::istream> stream = document.OpenReadStream();
    std::istream& file = *stream;
    for (PdfObject* signature : signatures)
        KeepStoredSignatureContents(*signature, *ParseInTheClear(document, file, *signature));
}

// What a decrypted object needs to equal the plain content.
enum class Fix
{
    None,
    StreamAsStored,  // metadata left unencrypted, or a stream with its own /Crypt filter
    StringsAsStored, // /StrF Identity
    StripPadding,    // AES-256 strings
};

struct Repairs
{
    EncryptionSettings settings;
    bool aes256 = false;
    // For strings whose filter is not the streams': read as stored, then
    // decrypted by this.
    std::shared_ptr<const StringDecryption> ownStrings;

    // `xmpInTheClear`: a metadata stream whose stored data is an XMP packet.
    Fix For(const PdfObject& object, bool hasStream, bool xmpInTheClear) const
    {
        if (hasStream && object.IsDictionary() &&
            (((!settings.metadataEncrypted || xmpInTheClear) && HasName(object, "Type", "Metadata")) ||
             CryptFilterIndex(object)))
            return Fix::StreamAsStored;
        if (settings.stringsInClear || ownStrings)
            return Fix::StringsAsStored;
        return aes256 ? Fix::StripPadding : Fix::None;
    }
};

// The same repairs for an object read from the input each time it is
// needed: applied as it is read.
class StoredObjectRepairs : public StoredValueRepair
{
public:
    explicit StoredObjectRepairs(const Repairs& repairs)
        : m_repairs(repairs)
    {
    }

    void Repair(StoredObject& object) const override
    {
        try {
            const bool clearXmp = IsMetadataStream(object, object.HasStreamData()) &&
                                  ReadsAsXmpPacket(object.StoredStreamStart(kXmpStart));
            switch (m_repairs.For(object, object.HasStreamData(), clearXmp)) {
            case Fix::StreamAsStored:
                object.UseStreamAsStored();
                object.UseValueAsStored();
                break;
            case Fix::StringsAsStored:
            case Fix::StripPadding:
                break; // its strings were decrypted as it was read
            case Fix::None:
                break;
            }
        } catch (const UnsupportedEncryption& e) {
            PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidDataType, e.what());
        }
        if (IsSignatureDictionary(object))
            KeepStoredSignatureContents(object, object.ValueAsStored());
        if (object.IsDictionary())
            RemoveCryptFilter(object);
    }

private:
    Repairs m_repairs;
};

// Objects read on demand get the repairs each time they are read; those
// read already get them now, as if read again.
void RepairStoredObjects(PdfVecObjects& objects, const Repairs& repairs)
{
    StoredDecryption* decryption = nullptr; // one for all of them
    for (auto it = objects.begin(); it != objects.end() && !decryption; ++it)
        if (auto* stored = dynamic_cast<StoredObject*>(*it))
            decryption = stored->Decryption();
    if (!decryption)
        return;
    decryption->repair = std::make_unique<StoredObjectRepairs>(repairs);
    for (PdfObject* object : objects) {
        auto* stored = dynamic_cast<StoredObject*>(object);
        if (!stored || NotReadYet(stored) || !stored->Decrypted())
            continue;
        stored->RepairRead(*decryption->repair);
    }
}

} // namespace

namespace {

void Repair(DecryptedDocument& document)
{
    if (!document.Handler())
        return;
    const std::optional<EncryptionSettings> settings = ReadEncryptionSettings(document);
    if (!settings || settings->streamFiltersUnsupported)
        throw UnsupportedEncryption("crypt filters beyond one standard filter");
    PdfVecObjects& objects = document.Objects();
    Repairs repairs{*settings, IsEncryptedAes256(document.Handler()), nullptr};
    if (settings->ownStringMethod)
        repairs.ownStrings = std::make_shared<const StringDecryption>(*document.Handler(), *settings->ownStringMethod);

    std::vector<PdfObject*> clearStreams;
    std::vector<PdfObject*> clearStrings;
    std::vector<PdfObject*> signatures;
    std::unique_ptr<std::istream> stored; // opened once a metadata stream needs it
    for (PdfObject* object : objects) {
        if (!DecryptedByPodofo(*object))
            continue;
        // HasStreamToParse does not load the data, which stays on disk until written.
        const bool hasStream = static_cast<PdfParserObject*>(object)->HasStreamToParse();
        bool clearXmp = false;
        if (IsMetadataStream(*object, hasStream)) {
            if (!stored)
                stored = document.OpenReadStream();
            clearXmp = StoredAsXmpPacket(document, *stored, *object);
        }
        switch (repairs.For(*object, hasStream, clearXmp)) {
        case Fix::StreamAsStored:
            clearStreams.push_back(object);
            break;
        case Fix::StringsAsStored:
            clearStrings.push_back(object);
            break;
        case Fix::StripPadding:
            StripPaddingBelow(*object, 0);
            break;
        case Fix::None:
            break;
        }
    }
    RereadInTheClear(document, clearStreams, clearStrings, repairs.ownStrings.get());
    for (PdfObject* object : objects)
        if (DecryptedByPodofo(*object) && IsSignatureDictionary(*object))
            signatures.push_back(object);
    RestoreSignatureContents(document, signatures);
    for (PdfObject* object : objects)
        if (!dynamic_cast<StoredObject*>(object) && object->IsDictionary())
            RemoveCryptFilter(*object);
    RepairStoredObjects(objects, repairs);
}

} // namespace

RepairResult RepairAfterDecryption(DecryptedDocument& document)
{
    // PoDoFo decrypted with a dictionary that does not read as it is
    // stored: what it says of strings, streams and metadata is unknown.
    if (document.Handler() && !ReadEncryptionSettings(document))
        return RepairResult::ObjectUnreadable;
    try {
        Repair(document);
        return RepairResult::Repaired;
    } catch (const UnsupportedEncryption&) {
        return RepairResult::EncryptionBeyondRepair;
    } catch (const PdfError& e) {
        if (e.GetError() == ePdfError_OutOfMemory)
            throw std::bad_alloc();
        return RepairResult::ObjectUnreadable;
    }
}

} // namespace heslovna
