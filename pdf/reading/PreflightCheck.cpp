/*
 * Decides whether a file may go on to PoDoFo's parser. The byte scan runs first, and its findings
 * on nesting and decoded size can refuse the file before a single encryption dictionary is read.
 * The dictionaries the scan located are then read and judged one by one. The first refusal ends
 * the check, and a refused result carries no dictionaries, even those already collected.
 */
#include "PreflightCheck.h"

#include "ObjectLocator.h"
#include "PreflightScan.h"
#include "security/ExactString.h"

#include <memory>

namespace heslovna {

using namespace PoDoFo;

namespace {

// A missing key, another type or an unresolved reference counts as too short.
bool StringOfAtLeast(const PdfDictionary& dictionary, const char* key, size_t length)
{
    const PdfObject* entry = dictionary.GetKey(PdfName(key));
    return entry && (entry->IsString() || entry->IsHexString()) &&
           exact_string::BytesOf(entry->GetString(), length).size() >= length; // a value may begin FE FF
}

} // namespace

// The entries PoDoFo reads without checking, with the lengths it copies.
bool EncryptionDictionaryIsSafe(const PdfObject& object)
{
    if (!object.IsDictionary())
        return true; // PoDoFo reports this one itself
    const PdfDictionary& dictionary = object.GetDictionary();
    const PdfObject* version = dictionary.GetKey(PdfName("V"));
    // Below 5 the lengths are not demanded: /V 4 passes even without /O.
    if (!version || !version->IsNumber() || version->GetNumber() < 5)
        return true;
    // Longer values pass, but a 47-byte /O fails the whole dictionary.
    return StringOfAtLeast(dictionary, "O", 48) && StringOfAtLeast(dictionary, "U", 48) &&
           StringOfAtLeast(dictionary, "OE", 32) && StringOfAtLeast(dictionary, "UE", 32) &&
           StringOfAtLeast(dictionary, "Perms", 16);
}

namespace {

PreflightResult Refuse(PreflightResult::Refusal refusal)
{
    PreflightResult result;
    result.refusal = refusal;
    return result;
}

using Value = BoundedValueReader::Value;

// Whichever definition PoDoFo's cross-reference data leads to must be safe.
PreflightResult::Refusal Judge(const Value& value)
{
    if (value.kind == Value::Kind::Undecided)
        return PreflightResult::Refusal::Undecided;
    // A value that was read but holds no object passes.
    if (value.object && !EncryptionDictionaryIsSafe(*value.object))
        return PreflightResult::Refusal::UnsafeEncryption;
    return PreflightResult::Refusal::None;
}

} // namespace

PreflightResult CheckBeforeParsing(const InputFile& file)
{
    const PreflightFindings findings = ScanBeforeParsing(file);
    if (findings.tooDeep)
        return Refuse(PreflightResult::Refusal::TooDeep);
    if (findings.decodedTooLarge)
        return Refuse(PreflightResult::Refusal::DecodedTooLarge);
    PreflightResult result;
    if (findings.encryptReferences.empty() && findings.directEncryptOffsets.empty()) {
        result.safe = true;
        return result;
    }
    BoundedValueReader reader(file);
    for (auto& [reference, definitions] : reader.Definitions(findings.encryptReferences)) {
        for (const Value& definition : definitions)
            if (const auto refusal = Judge(definition); refusal != PreflightResult::Refusal::None)
                return Refuse(refusal);
        // A reference without such a definition gets no entry, so lookups must allow for a miss.
        if (std::unique_ptr<PdfObject> dictionary = TakeLastDictionaryWithKey(definitions, "Filter"))
            result.encryptionDictionaries[reference] = std::move(dictionary);
    }
    // Direct dictionaries are judged but not kept, having no reference to be stored under.
    for (const long long offset : findings.directEncryptOffsets)
        if (const auto refusal = Judge(reader.ReadAt(offset)); refusal != PreflightResult::Refusal::None)
            return Refuse(refusal);
    result.safe = true;
    return result;
}

} // namespace heslovna
