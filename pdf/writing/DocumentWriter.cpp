/*
 * Writes a complete PDF: header, the objects in use, one cross-reference table and a trailer.
 * WriteDocument() first settles the identifiers and the encryption keys, then notes each object's
 * offset as WriteObject() puts it out, and builds the table from those notes. Streams go through
 * the pipeline's encryption where possible and through PoDoFo otherwise. The returned layout
 * records offsets, identifiers and keys for the caller.
 */
#include "DocumentWriter.h"

#include "security/ExactString.h"
#include "security/SecureRandom.h"
#include "security/SignatureContents.h"
#include "security/StandardCipher.h"
#include "security/StandardEncryption.h"
#include "WritePipeline.h"
#include "reading/StoredObject.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

std::string RandomIdentifier()
{
    unsigned char bytes[16];
    FillSecureRandom(bytes, sizeof bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The input's permanent identifier, or a new one.
std::string FirstIdentifier(const PdfObject& trailer)
{
    const PdfObject* first = FirstIdentifierIn(&trailer);
    if (first && first->GetString().GetLength() > 0)
        return exact_string::BytesOf(first->GetString());
    return RandomIdentifier();
}

// Every object the document uses that the input has must be written: a
// page left out would not be noticed until someone opens the copy.
void CheckNothingLeftOut(const std::set<PdfReference>& used, PdfVecObjects& objects,
                         const std::map<pdf_objnum, WrittenObject>& written)
{
    for (const PdfReference& reference : used) {
        const auto found = written.find(reference.ObjectNumber());
        // The generation must match too, as a reference names both numbers. A reference to an
        // object the input itself lacks is no error: PDF treats it as null.
        const bool isWritten = found != written.end() && found->second.generation == reference.GenerationNumber();
        if (!isWritten && objects.GetObject(reference))
            PODOFO_RAISE_ERROR_INFO(ePdfError_InternalLogic, "an object the document uses was left out");
    }
}

std::optional<PdfReference> ReferenceIn(const PdfObject& trailer, const char* key)
{
    const PdfObject* value = trailer.GetDictionary().GetKey(PdfName(key));
    // A value stored directly in the trailer has no reference and gives nothing.
    if (value && value->IsReference())
        return value->GetReference();
    return std::nullopt;
}

void Print(PdfOutputDevice& device, const std::string& text)
{
    device.Write(text.data(), static_cast<pdf_long>(text.size()));
}

} // namespace

void DocumentWriter::WriteObject(PdfObject& object, PdfOutputDevice& device, const WrittenLayout& layout)
{
    // Signature dictionaries are picked out first, because /Contents of a signature must stay
    // unencrypted while their other strings are encrypted.
    if (m_pEncrypt && IsSignatureDictionary(object))
        WriteWithClearSignatureContents(object, device, m_pEncrypt);
    else if (!WriteEncryptedStream(object, device, layout))
        object.WriteObject(&device, ePdfWriteMode_Compact, m_pEncrypt);
}

// As PdfObject::WriteObject writes a stream object, with its data
// encrypted on the pipeline's thread; false for what it leaves to it.
bool DocumentWriter::WriteEncryptedStream(PdfObject& object, PdfOutputDevice& device, const WrittenLayout& layout)
{
    // The keys are present only for a handler that KeysOf() recognises; without them the pipeline
    // cannot be given a key, and PoDoFo encrypts the stream itself.
    if (!m_pEncrypt || !m_pipeline || !layout.keys || !object.HasStream())
        return false;
    const auto* stream = dynamic_cast<const PdfMemStream*>(object.GetStream());
    PdfObject* length = object.GetIndirectKey(PdfName::KeyLength);
    if (!stream || !length)
        return false;
    const auto plainLength = static_cast<size_t>(stream->GetLength());
    // /Length must count the vector and the padding, and must be set before the dictionary is
    // written: 20 bytes of data give 16 + 32 = 48.
    const pdf_long encryptedLength = m_pEncrypt->CalculateStreamLength(stream->GetLength());
    device.Print("%i %i obj", object.Reference().ObjectNumber(), object.Reference().GenerationNumber());
    // The strings in the stream's dictionary are encrypted by the handler, which derives their key
    // from this reference.
    m_pEncrypt->SetCurrentReference(object.Reference());
    *length = PdfVariant(static_cast<pdf_int64>(encryptedLength));
    object.Write(&device, ePdfWriteMode_Compact, m_pEncrypt);
    device.Print("\nstream\n");

    unsigned char iv[16];
    m_streamIvs.Fill(iv, sizeof iv);
    // Between 1 and 16, never 0, and each padding byte holds that count: 20 bytes of data take 12
    // bytes of value 12, 32 bytes take 16 of value 16.
    const size_t padding = 16 - plainLength % 16;
    const std::vector<char> pad(padding, static_cast<char>(padding));
    // Must come directly before the three writes below, which together supply exactly the
    // announced number of bytes: for 20 bytes of data 16 + 20 + 12 = 48. Any other write in
    // between would shift what is encrypted.
    m_pipeline->EncryptNext(standard_cipher::ObjectKey(layout.keys->fileKey, object.Reference(),
                                                       m_pEncrypt->GetRevision(), true),
                            static_cast<size_t>(encryptedLength));
    device.Write(reinterpret_cast<const char*>(iv), sizeof iv);
    device.Write(stream->Get(), static_cast<pdf_long>(plainLength));
    device.Write(pad.data(), static_cast<pdf_long>(padding));
    device.Print("\nendstream\nendobj\n");
    return true;
}

void DocumentWriter::SetEncryption(std::unique_ptr<PdfEncrypt> encryption)
{
    // The writer owns its handler through a raw pointer, so the previous one is deleted before
    // ownership of the new one is taken. A null argument turns encryption off.
    delete m_pEncrypt;
    m_pEncrypt = encryption.release();
}

WrittenLayout DocumentWriter::WriteDocument(PdfOutputDevice& device, PdfVersionNumber version)
{
    WrittenLayout layout;
    // Chosen before the keys, since the AES-128 key is hashed from the first identifier; the
    // trailer must carry the same bytes or no password would fit. The second identifier is new for
    // each write.
    layout.firstId = FirstIdentifier(*m_pTrailer);
    layout.secondId = RandomIdentifier();
    const std::string& firstId = layout.firstId;
    const std::string& secondId = layout.secondId;

    // The encryption dictionary lives in the object list while writing.
    PdfObject* encryptionDictionary = nullptr;
    if (m_pEncrypt) {
        m_pEncrypt->GenerateEncryptionKey(exact_string::ForHandler(firstId));
        encryptionDictionary = m_vecObjects->CreateObject();
        m_pEncrypt->CreateEncryptionDictionary(encryptionDictionary->GetDictionary());
        layout.encryption = encryptionDictionary->Reference();
        layout.keys = standard_security::KeysOf(*m_pEncrypt);
    }
    // Takes the temporary dictionary out of the document again on every way out, including an
    // exception, so a later write does not find it among the objects.
    struct RemoveDictionary
    {
        PdfVecObjects* objects;
        PdfObject* dictionary;
        ~RemoveDictionary()
        {
            if (dictionary)
                delete objects->RemoveObject(dictionary->Reference());
        }
    } removeDictionary{m_vecObjects, encryptionDictionary};

    char header[32];
    // A version of 17 prints as 1.7. The four bytes above 127 in the comment line tell other
    // programs that the file is binary.
    std::snprintf(header, sizeof header, "%%PDF-%d.%d\n%%\xE2\xE3\xCF\xD3\n", version / 10, version % 10);
    Print(device, header);

    // What /Root and /Info lead to, as qpdf writes it: old cross-reference
    // streams, object-stream containers and the input's encryption
    // dictionary are not among them (a cross-reference stream still names
    // that dictionary), nor is anything else the document no longer uses.
    const std::set<PdfReference> found =
        m_reachable ? std::set<PdfReference>() : ReachableFromTrailer(*m_vecObjects, *m_pTrailer).references;
    // A set supplied beforehand spares walking the document again; otherwise the one just found is
    // used.
    const std::set<PdfReference>& reachable = m_reachable ? *m_reachable : found;
    std::map<pdf_objnum, WrittenObject>& written = layout.objects;
    for (PdfObject* object : *m_vecObjects) {
        // The new encryption dictionary is not yet named by the trailer, so it has to be let
        // through explicitly.
        if (object != encryptionDictionary && !reachable.count(object->Reference()))
            continue;
        // The offset is taken before the object is written, as the table must point to its first
        // byte.
        written[object->Reference().ObjectNumber()] = {static_cast<pdf_uint64>(device.Tell()),
                                                       object->Reference().GenerationNumber()};
        // A reader needs this dictionary to derive the key, so its strings must stay in clear.
        if (object == encryptionDictionary)
            object->WriteObject(&device, ePdfWriteMode_Compact, nullptr);
        else
            WriteObject(*object, device, layout);
        // Read on demand from the input: once written it is not needed again
        // (a later /Length lookup would read it from the input anew).
        ReleaseRead(*object, true);
    }

    CheckNothingLeftOut(reachable, *m_vecObjects, written);

    // One cross-reference section with every number up to the highest;
    // unused numbers are free and linked, as the table's format asks.
    const pdf_objnum size = written.empty() ? 1 : written.rbegin()->first + 1;
    const pdf_uint64 xrefOffset = device.Tell();
    layout.size = size;
    layout.tableOffset = xrefOffset;
    layout.root = ReferenceIn(*m_pTrailer, "Root");
    layout.info = ReferenceIn(*m_pTrailer, "Info");
    Print(device, "xref\n0 " + std::to_string(size) + "\n");
    char entry[32];
    // With objects 1 and 3 written, the size is 4 and numbers 0 and 2 are free: entry 0 points to
    // 2, and entry 2, the last free one, points back to 0.
    for (pdf_objnum number = 0; number < size; ++number) {
        const auto found = written.find(number);
        if (found != written.end()) {
            // Each entry is exactly 20 bytes, including the space before the line feed, because
            // readers compute an entry's position from its number.
            std::snprintf(entry, sizeof entry, "%010llu %05u n \n", static_cast<unsigned long long>(found->second.offset),
                          static_cast<unsigned>(found->second.generation));
        } else {
            pdf_objnum next = number + 1;
            while (next < size && written.count(next))
                ++next;
            std::snprintf(entry, sizeof entry, "%010u %05u f \n", next < size ? static_cast<unsigned>(next) : 0u,
                          number == 0 ? 65535u : 1u);
        }
        Print(device, entry);
    }

    // Built anew rather than copied, so that entries describing the input's own structure, such as
    // /Prev, do not carry over.
    PdfObject trailer;
    PdfDictionary& dictionary = trailer.GetDictionary();
    dictionary.AddKey(PdfName::KeySize, static_cast<pdf_int64>(size));
    for (const char* key : {"Root", "Info"})
        if (const PdfObject* value = m_pTrailer->GetDictionary().GetKey(PdfName(key)))
            dictionary.AddKey(PdfName(key), *value);
    if (encryptionDictionary)
        dictionary.AddKey(PdfName("Encrypt"), encryptionDictionary->Reference());
    PdfArray ids;
    ids.push_back(PdfObject(exact_string::ForWriting(firstId)));
    ids.push_back(PdfObject(exact_string::ForWriting(secondId)));
    dictionary.AddKey(PdfName("ID"), ids);
    Print(device, "trailer\n");
    // Written without the handler: the identifiers must be readable before any key is known.
    trailer.WriteObject(&device, ePdfWriteMode_Compact, nullptr);
    Print(device, "\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n");
    return layout;
}

} // namespace heslovna
