#include "ExactString.h"

namespace heslovna {

using namespace PoDoFo;

namespace exact_string {

std::string BytesOf(const PdfString& string, std::optional<size_t> expectedLength)
{
    std::string bytes(string.GetString(), static_cast<size_t>(string.GetLength()));
    if (string.IsUnicode())
        return "\xFE\xFF" + bytes;
    if (expectedLength && bytes.size() + 2 == *expectedLength && bytes.size() % 2 == 0) {
        // Read as UTF-16LE: the mark was dropped and every pair swapped.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
        return "\xFF\xFE" + bytes;
    }
    return bytes;
}

PdfString ForWriting(const std::string& bytes)
{
    // Hex digits are only checked for FE FF, which PoDoFo then writes back
    // in front of the rest: the bytes come out as they went in.
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    PdfString string;
    if (hex.empty())
        return PdfString("", 0, true);
    string.SetHexData(hex.data(), static_cast<pdf_long>(hex.size()));
    return string;
}

PdfString ForHandler(const std::string& bytes)
{
    if (bytes.size() % 2 != 0 || bytes.empty())
        return PdfString(bytes.data(), static_cast<pdf_long>(bytes.size()), true);
    // The UTF-16 constructor copies the buffer as it is.
    return PdfString(reinterpret_cast<const pdf_utf16be*>(bytes.data()), static_cast<pdf_long>(bytes.size() / 2));
}

} // namespace exact_string

} // namespace heslovna
