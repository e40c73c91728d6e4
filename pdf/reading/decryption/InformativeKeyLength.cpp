/*
 * Rescues an AES-256 encryption dictionary whose /Length is there but is no number.
 * ReadWithDamagedKeyLength() reads the object straight from the file's text and hands it back
 * unaltered; RestoreInformativeKeyLength() then corrects the value in memory. Both apply the same
 * test of /Filter, /V and /R, so a dictionary of an older version, where the length matters, is
 * left as it is.
 */
#include "InformativeKeyLength.h"

#include "reading/LenientObjectReader.h"

#include <cstdio>
#include <string>

namespace heslovna {

using namespace PoDoFo;

namespace {

// The object must end within this many bytes of its offset, as nothing beyond them is read.
constexpr std::streamsize kMaxDictionaryText = 64 * 1024;

bool IsNumberEntry(const PdfDictionary& dictionary, const char* key, pdf_int64 low, pdf_int64 high)
{
    const PdfObject* entry = dictionary.GetKey(PdfName(key));
    return entry && entry->IsNumber() && entry->GetNumber() >= low && entry->GetNumber() <= high;
}

bool IsStringEntry(const PdfDictionary& dictionary, const char* key)
{
    const PdfObject* entry = dictionary.GetKey(PdfName(key));
    return entry && (entry->IsString() || entry->IsHexString());
}

bool IsAes256StandardDictionary(const PdfObject& object)
{
    if (!object.IsDictionary())
        return false;
    const PdfDictionary& dictionary = object.GetDictionary();
    const PdfObject* filter = dictionary.GetKey(PdfName("Filter"));
    return filter && filter->IsName() && filter->GetName() == PdfName("Standard") &&
           IsNumberEntry(dictionary, "V", 5, 5) && IsNumberEntry(dictionary, "R", 5, 6);
}

bool KeyProvable(const PdfObject& object)
{
    if (!object.IsDictionary())
        return false;
    const PdfDictionary& dictionary = object.GetDictionary();
    for (const char* key : {"O", "U", "OE", "UE", "Perms"})
        if (!IsStringEntry(dictionary, key))
            return false;
    // The range takes /P written as a signed or as an unsigned 32-bit number: -4 and 4294967292
    // are the same flags.
    return IsNumberEntry(dictionary, "P", -(pdf_int64(1) << 32), (pdf_int64(1) << 32));
}

} // namespace

bool RestoreInformativeKeyLength(PdfObject& dictionary)
{
    if (!IsAes256StandardDictionary(dictionary))
        return false;
    const PdfObject* length = dictionary.GetDictionary().GetKey(PdfName::KeyLength);
    if (!length || length->IsNumber())
        return false;
    dictionary.GetDictionary().AddKey(PdfName::KeyLength, static_cast<pdf_int64>(256));
    return true;
}

std::unique_ptr<PdfObject> ReadWithDamagedKeyLength(std::istream& file, long long offset, const PdfReference& reference)
{
    std::string text(static_cast<size_t>(kMaxDictionaryText), '\0');
    // A flag left by an earlier read would make the seek fail. Reading near the file's end sets
    // flags again, hence the second clear() for whoever uses the stream next.
    file.clear();
    file.seekg(offset);
    file.read(text.data(), kMaxDictionaryText);
    text.resize(static_cast<size_t>(file.gcount()));
    file.clear();
    unsigned number = 0;
    unsigned generation = 0;
    int headerEnd = 0;
    // sscanf does not count %n, so it returns 2 even when "obj" does not follow; headerEnd is then
    // still 0. For "12 0 obj" it gives 12, 0 and a headerEnd of 8, where the value's text begins.
    if (std::sscanf(text.c_str(), "%u %u obj%n", &number, &generation, &headerEnd) != 2 || headerEnd == 0 ||
        number != reference.ObjectNumber() || generation != reference.GenerationNumber())
        return nullptr;
    const std::optional<LenientValue> value = ReadLenientValue(std::string_view(text).substr(static_cast<size_t>(headerEnd)));
    if (!value || !value->complete)
        return nullptr;
    const std::unique_ptr<PdfVariant> parsed = ParseRepairedValue(value->text);
    if (!parsed)
        return nullptr;
    auto dictionary = std::make_unique<PdfObject>(*parsed);
    const PdfObject* length = dictionary->GetDictionary().GetKey(PdfName::KeyLength);
    // An absent or numeric /Length means the fault lies elsewhere, and this reading does not vouch
    // for such a dictionary.
    if (!IsAes256StandardDictionary(*dictionary) || !length || length->IsNumber() || !KeyProvable(*dictionary))
        return nullptr;
    return dictionary;
}

} // namespace heslovna
