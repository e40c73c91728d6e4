/*
 * Brings the objects of a decrypted document back to their plain content and removes the old
 * encryption dictionary. The repair walks the object list, trims padding from strings in place and
 * only notes the metadata streams that were stored in the clear. Those are replaced last, because
 * replacing removes and appends entries in the very list being walked. A document without
 * encryption passes through unchanged.
 */
#include "DecryptionRepairs.h"

#include "StandardEncryption.h"
#include "PdfInput.h"

#include <fstream>
#include <memory>
#include <vector>

using namespace PoDoFo;

namespace {

// Bytes of token space for the parser, shared by all objects reread in one call.
constexpr size_t kTokenBufferSize = 4096;

// Null when there is no /Encrypt entry or the dictionary sits directly in the trailer. The pointer
// leads into the trailer object, so it lives no longer than that entry.
const PdfReference* EncryptionDictionaryReference(const PdfObject& trailer)
{
    const PdfObject* entry = trailer.GetDictionary().GetKey(PdfName("Encrypt"));
    return entry && entry->IsReference() ? &entry->GetReference() : nullptr;
}

// The object must be a dictionary, since GetDictionary throws otherwise. A value given as a
// reference is not followed and counts as no match.
bool HasName(const PdfObject& dictionaryObject, const char* key, const char* value)
{
    const PdfObject* entry = dictionaryObject.GetDictionary().GetKey(PdfName(key));
    return entry && entry->IsName() && entry->GetName() == PdfName(value);
}

// PKCS#7 padding as AES-CBC leaves it: n bytes of value n, 1 <= n <= 16.
void StripAesPadding(PdfObject& object)
{
    const PdfString& string = object.GetString();
    const pdf_long length = static_cast<pdf_long>(string.GetLength());
    // Padded plain text fills whole 16-byte blocks, so any other length cannot carry padding.
    if (length == 0 || length % 16 != 0)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(string.GetString());
    const unsigned char padding = bytes[length - 1];
    if (padding == 0 || padding > 16)
        return;
    // All padding bytes must agree, or the string stays as it is. "heslo" arrives as 16 bytes, 5
    // of text and 11 of value 11, and is cut to 16 - 11 = 5; a full block of value 16 becomes an
    // empty string.
    for (pdf_long i = length - padding; i < length; ++i)
        if (bytes[i] != padding)
            return;
    // Built before the assignment below, because the source bytes belong to the object being
    // overwritten. The last argument keeps a hex string in hex notation.
    const PdfString unpadded(reinterpret_cast<const char*>(bytes), length - padding, string.IsHex());
    // Assign the value only: the object keeps its reference.
    static_cast<PdfVariant&>(object) = PdfVariant(unpadded);
}

// Walks only values nested directly in the object. References are not followed: the object they
// point to has its own turn in the list, and stripping a string twice could cut real text, such as
// a 16-byte text ending in a byte of value 1.
void StripPaddingBelow(PdfObject& object, int depth)
{
    // Bounds the recursion on deeply nested input; strings below level 64 keep their padding.
    if (depth > 64)
        return;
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

bool DecryptedByPodofo(const PdfObject& object, const PdfReference* encryptionDictionary)
{
    // Objects read from object streams were never encrypted on their own,
    // and neither are the encryption dictionary and cross-reference streams.
    if (!dynamic_cast<const PdfParserObject*>(&object))
        return false;
    // Its strings must stay whole: /O and /U of revision 6 are 48 bytes long, a multiple of 16, so
    // the length test alone would not spare them.
    if (encryptionDictionary && object.Reference() == *encryptionDictionary)
        return false;
    return !(object.IsDictionary() && HasName(object, "Type", "XRef"));
}

bool CarriesOwnCryptFilter(PdfVecObjects& objects, const PdfObject& stream)
{
    // A stream that names its own Crypt filter is not covered by the document-wide metadata
    // setting, so the caller leaves it out of the rereading. An indirect /Filter is resolved
    // first.
    const PdfObject* filter = stream.GetDictionary().GetKey(PdfName::KeyFilter);
    if (filter && filter->IsReference())
        filter = objects.GetObject(filter->GetReference());
    if (!filter || !filter->IsArray())
        return false;
    for (const PdfObject& item : filter->GetArray())
        if (item.IsName() && item.GetName() == PdfName("Crypt"))
            return true;
    return false;
}

// Reads the objects again straight from the file, without decryption.
void RereadInTheClear(PdfInput& document, const std::vector<PdfObject*>& objects)
{
    if (objects.empty())
        return;
    std::ifstream file(document.Path(), std::ios::binary);
    const PdfRefCountedInputDevice device(new PdfInputDevice(&file));
    const PdfRefCountedBuffer buffer(kTokenBufferSize);
    for (PdfObject* stale : objects) {
        // The cast holds because only objects that passed DecryptedByPodofo are collected.
        const auto* parsed = static_cast<PdfParserObject*>(stale);
        auto clear = std::make_unique<PdfParserObject>(&document.Objects(), device, buffer, parsed->GetOffset());
        // Everything has to be read now, as the file stream ends with this function. The null
        // argument below means no decryption.
        clear->SetLoadOnDemand(false);
        clear->ParseFile(nullptr);
        // Confirms that the stored offset still leads to the same object before the old one is
        // dropped.
        if (clear->Reference() != stale->Reference() || !clear->HasStream())
            PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidDataType, "metadata stream moved");
        // The list gives up ownership here and the old object is freed. The false keeps its number
        // off the free list, since the replacement uses it again.
        std::unique_ptr<PdfObject> removed(document.Objects().RemoveObject(stale->Reference(), false));
        document.Objects().push_back(clear.release());
    }
}

} // namespace

void RepairAfterDecryption(PdfInput& document)
{
    const PdfEncrypt* encryption = document.Parser().GetEncrypt();
    if (!encryption)
        return;
    PdfVecObjects& objects = document.Objects();
    const PdfReference* encryptionDictionary = EncryptionDictionaryReference(document.Trailer());
    const bool aes256 = IsEncryptedAes256(encryption);

    std::vector<PdfObject*> clearMetadata;
    for (PdfObject* object : objects) {
        // Dictionaries are handled in this pass and all other objects in the next, so no string is
        // stripped twice.
        if (!DecryptedByPodofo(*object, encryptionDictionary) || !object->IsDictionary())
            continue;
        // Applies only while the stream is still unread in the file.
        if (!encryption->IsMetadataEncrypted() && HasName(*object, "Type", "Metadata") &&
            static_cast<PdfParserObject*>(object)->HasStreamToParse() && !CarriesOwnCryptFilter(objects, *object)) {
            clearMetadata.push_back(object);
            // No stripping here: the whole object is replaced from the file later.
            continue;
        }
        if (aes256)
            StripPaddingBelow(*object, 0);
    }
    for (PdfObject* object : objects)
        if (aes256 && DecryptedByPodofo(*object, encryptionDictionary) && !object->IsDictionary())
            StripPaddingBelow(*object, 0);
    RereadInTheClear(document, clearMetadata);
}

void DropOldEncryption(PdfInput& document, SecureWriter& writer)
{
    writer.RemoveTrailerEntry("Encrypt");
    // A direct dictionary disappears with the trailer entry; an indirect one is also an object in
    // the list and has to be taken out and freed.
    if (const PdfReference* reference = EncryptionDictionaryReference(document.Trailer())) {
        const PdfReference copy = *reference;
        std::unique_ptr<PdfObject> removed(document.Objects().RemoveObject(copy));
    }
}
