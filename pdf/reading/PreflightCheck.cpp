#include "PreflightCheck.h"

#include "ObjectLocator.h"
#include "PreflightScan.h"

#include <memory>

namespace heslovna {

using namespace PoDoFo;

namespace {

bool StringOfAtLeast(const PdfDictionary& dictionary, const char* key, size_t length)
{
    const PdfObject* entry = dictionary.GetKey(PdfName(key));
    return entry && (entry->IsString() || entry->IsHexString()) &&
           static_cast<size_t>(entry->GetString().GetLength()) >= length;
}

} // namespace

// The entries PoDoFo reads without checking, with the lengths it copies.
bool EncryptionDictionaryIsSafe(const PdfObject& object)
{
    if (!object.IsDictionary())
        return true; // PoDoFo reports this one itself
    const PdfDictionary& dictionary = object.GetDictionary();
    const PdfObject* version = dictionary.GetKey(PdfName("V"));
    if (!version || !version->IsNumber() || version->GetNumber() < 5)
        return true;
    return StringOfAtLeast(dictionary, "O", 48) && StringOfAtLeast(dictionary, "U", 48) &&
           StringOfAtLeast(dictionary, "OE", 32) && StringOfAtLeast(dictionary, "UE", 32) &&
           StringOfAtLeast(dictionary, "Perms", 16);
}

namespace {

std::unique_ptr<PdfObject> ReadDirectDictionary(const InputFile& input, long long offset)
{
    const std::unique_ptr<std::istream> file = input.Open();
    try {
        PdfVecObjects scratch;
        const auto parsed = ParseObjectAt(*file, scratch, static_cast<pdf_long>(offset), true);
        return std::make_unique<PdfObject>(static_cast<const PdfVariant&>(*parsed));
    } catch (const PdfError&) {
        return nullptr;
    }
}

} // namespace

PreflightResult CheckBeforeParsing(const InputFile& file)
{
    PreflightResult result;
    const PreflightFindings findings = ScanBeforeParsing(file);
    if (findings.tooDeep)
        return result;
    for (const PdfReference& reference : findings.encryptReferences) {
        std::vector<std::unique_ptr<PdfObject>> definitions = ReadObjectDefinitions(file, reference);
        // Whichever definition PoDoFo's cross-reference data leads to must be safe.
        for (const std::unique_ptr<PdfObject>& definition : definitions)
            if (!EncryptionDictionaryIsSafe(*definition))
                return result;
        if (std::unique_ptr<PdfObject> dictionary = TakeLastDictionaryWithKey(definitions, "Filter"))
            result.encryptionDictionaries[reference] = std::move(dictionary);
    }
    for (const long long offset : findings.directEncryptOffsets) {
        const std::unique_ptr<PdfObject> dictionary = ReadDirectDictionary(file, offset);
        if (dictionary && !EncryptionDictionaryIsSafe(*dictionary))
            return result;
    }
    result.safe = true;
    return result;
}

} // namespace heslovna
