// libFuzzer target: one object's bytes through the value syntax (our
// reading of "N G obj" and its value, its strings kept), and through the
// lenient reader that repairs damaged objects, whose text PoDoFo's parser
// must then read; and, as a member of an object stream, through the
// lexer's reading of its traits, which must agree with PoDoFo's parse.
#include "reading/LenientObjectReader.h"
#include "reading/MemberTraitsScan.h"
#include "reading/bytes/ValueSyntax.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static_cast<void>(heslovna::bytes::ParseObjectValue(bytes, PoDoFo::PdfReference(1, 0)));
    static_cast<void>(heslovna::bytes::ParseValueWithStrings(bytes));
    if (const std::optional<heslovna::LenientValue> repaired = heslovna::ReadLenientValue(bytes))
        static_cast<void>(heslovna::ParseRepairedValue(repaired->text));
    if (const std::optional<heslovna::MemberTraits> scanned = heslovna::ScanMemberTraits(bytes)) {
        const heslovna::PackedData packed{std::string(bytes)};
        PoDoFo::PdfObject value;
        const std::optional<heslovna::PackedData::Parsed> parsed = packed.Parse(0, bytes.size(), value);
        if (!parsed || !heslovna::SameTraits(*scanned, heslovna::TraitsOf(value, bytes, *parsed)))
            std::abort(); // the lexer read what the parser reads otherwise
        // Kids from the bytes are the parsed /Kids, reference by reference.
        if (const auto kids = heslovna::ScanKidReferences(bytes)) {
            const PoDoFo::PdfObject* parsedKids =
                value.IsDictionary() ? value.GetDictionary().GetKey(PoDoFo::PdfName("Kids")) : nullptr;
            if (!parsedKids || !parsedKids->IsArray() || parsedKids->GetArray().size() != kids->size())
                std::abort();
            for (size_t i = 0; i < kids->size(); ++i)
                if (!parsedKids->GetArray()[i].IsReference() || parsedKids->GetArray()[i].GetReference() != (*kids)[i])
                    std::abort();
        }
    }
    return 0;
}
