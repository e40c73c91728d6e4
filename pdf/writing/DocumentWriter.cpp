#include "DocumentWriter.h"

#include "security/ExactString.h"
#include "security/SecureRandom.h"
#include "security/SignatureContents.h"
#include "security/StandardCipher.h"
#include "security/StandardEncryption.h"
#include "WritePipeline.h"
#include "reading/PackedObject.h"
#include "reading/StoredObject.h"

#include <algorithm>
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
void CheckNothingLeftOut(const ReferenceSet& used, PdfVecObjects& objects,
                         const std::map<pdf_objnum, WrittenObject>& written)
{
    for (const PdfReference& reference : used.All()) {
        const auto found = written.find(reference.ObjectNumber());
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

pdf_objnum HighestNumber(const PdfVecObjects& objects)
{
    pdf_objnum highest = 0;
    for (const PdfObject* object : objects)
        highest = std::max(highest, object->Reference().ObjectNumber());
    return highest;
}

// What may go into an object stream: not a stream, not under a later
// generation; a signature keeps its contents outside, in the clear.
bool Packable(const PdfObject& object)
{
    if (const auto* packed = dynamic_cast<const PackedObject*>(&object)) // has no stream
        return packed->IsRead() ? !IsSignatureDictionary(object) : !packed->IsSignature();
    return object.Reference().GenerationNumber() == 0 && !object.HasStream() && !IsSignatureDictionary(object);
}

// The free number after `number` (0 after the last), for the free list.
pdf_objnum NextFree(const std::map<pdf_objnum, WrittenObject>& written, pdf_objnum number, pdf_objnum end)
{
    pdf_objnum next = number + 1;
    while (next < end && written.count(next))
        ++next;
    return next < end ? next : 0;
}

} // namespace

void DocumentWriter::WriteObject(PdfObject& object, PdfOutputDevice& device, const WrittenLayout& layout)
{
    // A stream's length is given where it is written, not in an object of
    // its own: that one may be written (or packed into an object stream)
    // before the stream, with the input's length.
    if (object.IsDictionary() && object.HasStream()) {
        const PdfObject* length = object.GetDictionary().GetKey(PdfName::KeyLength);
        if (length && length->IsReference())
            object.GetDictionary().AddKey(PdfName::KeyLength, static_cast<pdf_int64>(0));
    }
    if (m_pEncrypt && IsSignatureDictionary(object))
        WriteWithClearSignatureContents(object, device, m_pEncrypt);
    else if (!WriteEncryptedStream(object, device, layout))
        object.WriteObject(&device, ePdfWriteMode_Compact, m_pEncrypt);
}

// As PdfObject::WriteObject writes a stream object, with its data
// encrypted on the pipeline's thread; false for what it leaves to it.
bool DocumentWriter::WriteEncryptedStream(PdfObject& object, PdfOutputDevice& device, const WrittenLayout& layout)
{
    if (!m_pEncrypt || !m_pipeline || !layout.keys || !object.HasStream())
        return false;
    const auto* stream = dynamic_cast<const PdfMemStream*>(object.GetStream());
    PdfObject* length = object.GetIndirectKey(PdfName::KeyLength);
    if (!stream || !length)
        return false;
    const auto plainLength = static_cast<size_t>(stream->GetLength());
    const pdf_long encryptedLength = m_pEncrypt->CalculateStreamLength(stream->GetLength());
    device.Print("%i %i obj", object.Reference().ObjectNumber(), object.Reference().GenerationNumber());
    m_pEncrypt->SetCurrentReference(object.Reference());
    object.GetDictionary().AddKey(PdfName::KeyLength, static_cast<pdf_int64>(encryptedLength));
    object.Write(&device, ePdfWriteMode_Compact, m_pEncrypt);
    device.Print("\nstream\n");

    WriteSealed(object.Reference(), stream->Get(), plainLength, device, layout);
    device.Print("\nendstream\nendobj\n");
    return true;
}

void DocumentWriter::WriteSealed(const PdfReference& reference, const char* data, size_t length,
                                 PdfOutputDevice& device, const WrittenLayout& layout)
{
    unsigned char iv[16];
    m_streamIvs.Fill(iv, sizeof iv);
    const size_t padding = 16 - length % 16;
    const std::vector<char> pad(padding, static_cast<char>(padding));
    m_pipeline->EncryptNext(standard_cipher::ObjectKey(layout.keys->fileKey, reference, m_pEncrypt->GetRevision(), true),
                            sizeof iv + length + padding);
    device.Write(reinterpret_cast<const char*>(iv), sizeof iv);
    device.Write(data, static_cast<pdf_long>(length));
    device.Write(pad.data(), static_cast<pdf_long>(padding));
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
    layout.firstId = FirstIdentifier(*m_pTrailer);
    layout.secondId = RandomIdentifier();

    // The encryption dictionary lives in the object list while writing.
    PdfObject* encryptionDictionary = nullptr;
    if (m_pEncrypt) {
        m_pEncrypt->GenerateEncryptionKey(exact_string::ForHandler(layout.firstId));
        encryptionDictionary = m_vecObjects->CreateObject();
        m_pEncrypt->CreateEncryptionDictionary(encryptionDictionary->GetDictionary());
        layout.encryption = encryptionDictionary->Reference();
        layout.keys = standard_security::KeysOf(*m_pEncrypt);
    }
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
    std::snprintf(header, sizeof header, "%%PDF-%d.%d\n%%\xE2\xE3\xCF\xD3\n", version / 10, version % 10);
    Print(device, header);

    // What /Root and /Info lead to, as qpdf writes it: old cross-reference
    // streams, object-stream containers and the input's encryption
    // dictionary are not among them (a cross-reference stream still names
    // that dictionary), nor is anything else the document no longer uses.
    const ReferenceSet found = m_reachable ? ReferenceSet() : ReachableFromTrailer(*m_vecObjects, *m_pTrailer).references;
    const ReferenceSet& reachable = m_reachable ? *m_reachable : found;
    std::map<pdf_objnum, WrittenObject>& written = layout.objects;
    // Object streams only where the version has them, and for an encrypted
    // copy only with the pipeline that encrypts stream data.
    const bool packing = m_pack && version >= 15 && (!m_pEncrypt || (m_pipeline && layout.keys));
    pdf_objnum nextNumber = HighestNumber(*m_vecObjects) + 1;
    ObjectStreamPacker packer;
    pdf_objnum packedInto = 0;
    for (PdfObject* object : *m_vecObjects) {
        if (object != encryptionDictionary && !reachable.Contains(object->Reference()))
            continue;
        if (packing && object != encryptionDictionary && Packable(*object)) {
            if (packer.Empty())
                packedInto = nextNumber++;
            const pdf_objnum number = object->Reference().ObjectNumber();
            // A member of the input's object streams goes as it is stored.
            const auto* packed = dynamic_cast<const PackedObject*>(object);
            const std::optional<std::string_view> stored = packed ? packed->StoredValue() : std::nullopt;
            written[number] = {0, 0, packedInto, stored ? packer.AddStored(number, *stored) : packer.Add(number, *object)};
            ReleaseRead(*object, true);
            if (packer.Full())
                WriteObjectStream(packedInto, packer.Take(), device, layout);
            continue;
        }
        written[object->Reference().ObjectNumber()] = {static_cast<pdf_uint64>(device.Tell()),
                                                       object->Reference().GenerationNumber()};
        if (object == encryptionDictionary)
            object->WriteObject(&device, ePdfWriteMode_Compact, nullptr);
        else
            WriteObject(*object, device, layout);
        // Read on demand from the input: once written it is not needed again
        // (a later /Length lookup would read it from the input anew).
        ReleaseRead(*object, true);
    }

    if (!packer.Empty())
        WriteObjectStream(packedInto, packer.Take(), device, layout);
    CheckNothingLeftOut(reachable, *m_vecObjects, written);

    if (packing)
        WriteTableStream(nextNumber, device, layout, encryptionDictionary);
    else
        WriteTable(device, layout, encryptionDictionary);
    return layout;
}

PdfObject DocumentWriter::TrailerDictionary(const WrittenLayout& layout, const PdfObject* encryption) const
{
    PdfObject trailer;
    PdfDictionary& dictionary = trailer.GetDictionary();
    dictionary.AddKey(PdfName::KeySize, static_cast<pdf_int64>(layout.size));
    for (const char* key : {"Root", "Info"})
        if (const PdfObject* value = m_pTrailer->GetDictionary().GetKey(PdfName(key)))
            dictionary.AddKey(PdfName(key), *value);
    if (encryption)
        dictionary.AddKey(PdfName("Encrypt"), encryption->Reference());
    PdfArray ids;
    ids.push_back(PdfObject(exact_string::ForWriting(layout.firstId)));
    ids.push_back(PdfObject(exact_string::ForWriting(layout.secondId)));
    dictionary.AddKey(PdfName("ID"), ids);
    return trailer;
}

// One cross-reference section with every number up to the highest;
// unused numbers are free and linked, as the table's format asks.
void DocumentWriter::WriteTable(PdfOutputDevice& device, WrittenLayout& layout, const PdfObject* encryption)
{
    const std::map<pdf_objnum, WrittenObject>& written = layout.objects;
    const pdf_objnum size = written.empty() ? 1 : written.rbegin()->first + 1;
    const pdf_uint64 xrefOffset = device.Tell();
    layout.size = size;
    layout.tableOffset = xrefOffset;
    layout.root = ReferenceIn(*m_pTrailer, "Root");
    layout.info = ReferenceIn(*m_pTrailer, "Info");
    Print(device, "xref\n0 " + std::to_string(size) + "\n");
    char entry[32];
    for (pdf_objnum number = 0; number < size; ++number) {
        const auto found = written.find(number);
        if (found != written.end()) {
            std::snprintf(entry, sizeof entry, "%010llu %05u n \n", static_cast<unsigned long long>(found->second.offset),
                          static_cast<unsigned>(found->second.generation));
        } else {
            std::snprintf(entry, sizeof entry, "%010u %05u f \n", static_cast<unsigned>(NextFree(written, number, size)),
                          number == 0 ? 65535u : 1u);
        }
        Print(device, entry);
    }
    Print(device, "trailer\n");
    TrailerDictionary(layout, encryption).WriteObject(&device, ePdfWriteMode_Compact, nullptr);
    Print(device, "\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n");
}

// The table as a stream of rows of three fields (type; offset, object
// stream or next free number; generation or index), not encrypted, as
// the format has it; its dictionary is the trailer.
void DocumentWriter::WriteTableStream(pdf_objnum number, PdfOutputDevice& device, WrittenLayout& layout,
                                      const PdfObject* encryption)
{
    const std::map<pdf_objnum, WrittenObject>& written = layout.objects;
    const pdf_objnum size = number + 1;
    const pdf_uint64 offset = device.Tell();
    layout.size = size;
    layout.tableOffset = offset;
    layout.tableIsStream = true;
    layout.root = ReferenceIn(*m_pTrailer, "Root");
    layout.info = ReferenceIn(*m_pTrailer, "Info");
    int width = 1;
    while (width < 8 && (std::max<pdf_uint64>(offset, size) >> (8 * width)) != 0)
        ++width;
    std::string rows;
    rows.reserve(static_cast<size_t>(size) * static_cast<size_t>(width + 3));
    const auto put = [&](int type, pdf_uint64 second, unsigned third) {
        rows += static_cast<char>(type);
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            rows += static_cast<char>((second >> shift) & 0xFF);
        rows += static_cast<char>((third >> 8) & 0xFF);
        rows += static_cast<char>(third & 0xFF);
    };
    for (pdf_objnum row = 0; row < size; ++row) {
        const auto found = written.find(row);
        if (row == number)
            put(1, offset, 0);
        else if (found == written.end())
            put(0, NextFree(written, row, number), row == 0 ? 65535u : 1u);
        else if (found->second.stream)
            put(2, found->second.stream, found->second.index);
        else
            put(1, found->second.offset, found->second.generation);
    }
    const std::string data = Deflate(rows);
    PdfObject trailer = TrailerDictionary(layout, encryption);
    PdfDictionary& dictionary = trailer.GetDictionary();
    dictionary.AddKey(PdfName::KeyType, PdfName("XRef"));
    PdfArray widths;
    for (const pdf_int64 field : {pdf_int64(1), pdf_int64(width), pdf_int64(2)})
        widths.push_back(PdfObject(field));
    dictionary.AddKey(PdfName("W"), widths);
    dictionary.AddKey(PdfName::KeyFilter, PdfName("FlateDecode"));
    dictionary.AddKey(PdfName::KeyLength, static_cast<pdf_int64>(data.size()));
    Print(device, std::to_string(number) + " 0 obj\n");
    trailer.Write(&device, ePdfWriteMode_Compact, nullptr);
    Print(device, "\nstream\n");
    layout.tableDataOffset = static_cast<pdf_uint64>(device.Tell());
    layout.tableDataLength = data.size();
    Print(device, data);
    Print(device, "\nendstream\nendobj\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n");
}

void DocumentWriter::WriteObjectStream(pdf_objnum number, const ObjectStreamPacker::Packed& packed,
                                       PdfOutputDevice& device, WrittenLayout& layout)
{
    layout.objects[number] = {static_cast<pdf_uint64>(device.Tell()), 0};
    const size_t length = m_pEncrypt ? static_cast<size_t>(m_pEncrypt->CalculateStreamLength(
                                           static_cast<pdf_long>(packed.data.size())))
                                     : packed.data.size();
    char head[160];
    std::snprintf(head, sizeof head, "%u 0 obj\n<</Type/ObjStm/N %u/First %zu/Filter/FlateDecode/Length %zu>>\nstream\n",
                  static_cast<unsigned>(number), packed.count, packed.first, length);
    Print(device, head);
    if (m_pEncrypt)
        WriteSealed(PdfReference(number, 0), packed.data.data(), packed.data.size(), device, layout);
    else
        Print(device, packed.data);
    Print(device, "\nendstream\nendobj\n");
}

} // namespace heslovna
