/*
 * Recognises signature dictionaries and writes them with everything but /Contents encrypted. The
 * object is first written to memory and patched there, then reaches the device in one piece.
 * Writing dereferences /Contents without a test, so IsSignatureDictionary must have accepted the
 * object first.
 */
#include "SignatureContents.h"

#include <stdexcept>
#include <string>

namespace heslovna {

using namespace PoDoFo;

bool IsSignatureDictionary(const PdfObject& object)
{
    if (!object.IsDictionary())
        return false;
    const PdfDictionary& dictionary = object.GetDictionary();
    const PdfObject* contents = dictionary.GetKey(PdfName("Contents"));
    if (!contents || !contents->IsHexString())
        return false;
    const PdfObject* type = dictionary.GetKey(PdfName::KeyType);
    if (type && type->IsName())
        return type->GetName() == PdfName("Sig") || type->GetName() == PdfName("DocTimeStamp");
    // /Type is optional in a signature dictionary; without a usable one, /ByteRange decides.
    return dictionary.HasKey(PdfName("ByteRange"));
}

void WriteWithClearSignatureContents(PdfObject& object, PdfOutputDevice& device, PdfEncrypt* encryption)
{
    // A name stands in for /Contents while the rest is encrypted (names
    // never are); the clear string then takes its place.
    static const char kPlaceholder[] = "HeslovnaClearSignatureContents";
    PdfDictionary& dictionary = object.GetDictionary();
    // A copy, not a reference: the next line replaces the entry it is read from.
    const PdfObject contents = *dictionary.GetKey(PdfName("Contents"));
    dictionary.AddKey(PdfName("Contents"), PdfName(kPlaceholder));
    PdfRefCountedBuffer encrypted;
    size_t length = 0;
    {
        PdfOutputDevice memory(&encrypted);
        object.WriteObject(&memory, ePdfWriteMode_Compact, encryption);
        length = memory.GetLength();
    }
    dictionary.AddKey(PdfName("Contents"), contents);

    PdfRefCountedBuffer clear;
    PdfOutputDevice clearDevice(&clear);
    contents.GetString().Write(&clearDevice, ePdfWriteMode_Compact, nullptr);

    // The length is passed explicitly because encrypted strings may contain zero bytes.
    std::string text(encrypted.GetBuffer(), length);
    const std::string placeholder = std::string("/") + kPlaceholder;
    const size_t at = text.find(placeholder);
    if (at == std::string::npos)
        throw std::runtime_error("signature placeholder lost");
    text.replace(at, placeholder.size(), std::string(clear.GetBuffer(), clearDevice.GetLength()));
    device.Write(text.data(), static_cast<pdf_long>(text.size()));
}

} // namespace heslovna
