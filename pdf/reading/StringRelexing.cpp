/*
 * Puts separately lexed strings in place of those PoDoFo's tokenizer read, by walking both
 * readings of one value side by side. UseLexedStrings recurses through arrays and dictionaries and
 * rebuilds each matching string with StringOfBytes. Where the two shapes differ, that part of the
 * value stays as it was.
 */
#include "StringRelexing.h"

#include "security/ExactString.h"

namespace heslovna {

using namespace PoDoFo;

bool MayReadOtherwise(std::string_view valueBytes)
{
    // Two scans for one byte each (memchr) rather than one for either.
    return valueBytes.find('\\') != std::string_view::npos || valueBytes.find('\r') != std::string_view::npos;
}

PdfString StringOfBytes(const std::string& bytes, bool hex)
{
    // PoDoFo would take FE FF or FF FE for a byte order mark.
    const bool marked = bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') ||
                                              (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
    // An empty string takes this path too; the hex flag counts only on the other one.
    if (marked || bytes.empty())
        return exact_string::ForWriting(bytes);
    return PdfString(bytes.data(), static_cast<pdf_long>(bytes.size()), hex);
}

void UseLexedStrings(PdfVariant& value, const bytes::ParsedValue& lexed, const StringDecryption* decryption,
                     const PdfReference& owner)
{
    using Kind = bytes::ParsedValue::Kind;
    if ((value.IsString() || value.IsHexString()) && lexed.kind == Kind::String) {
        // Decryption works on the bytes as stored, so `lexed` must not have been decrypted
        // beforehand.
        const std::string plain = decryption ? decryption->Decrypted(lexed.bytes, owner) : lexed.bytes;
        value = PdfVariant(StringOfBytes(plain, value.IsHexString()));
    } else if (value.IsArray() && lexed.kind == Kind::Array && value.GetArray().size() == lexed.items.size()) {
        // Items pair by position, hence the equal sizes asked for above; dictionary entries pair
        // by key and need no such check.
        PdfArray& items = value.GetArray();
        for (size_t i = 0; i < items.size(); ++i)
            UseLexedStrings(items[i], lexed.items[i], decryption, owner);
    } else if (value.IsDictionary() && lexed.kind == Kind::Dictionary) {
        PdfDictionary& dictionary = value.GetDictionary();
        for (const auto& [key, entry] : lexed.entries)
            if (PdfObject* found = dictionary.GetKey(PdfName(key)))
                UseLexedStrings(*found, entry, decryption, owner);
    }
}

} // namespace heslovna
