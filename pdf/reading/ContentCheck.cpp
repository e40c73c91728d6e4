#include "ContentCheck.h"

#include "DocumentInspection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace heslovna {

using namespace PoDoFo;

namespace {

// The operators of ISO 32000-2, Annex A; "BI" starts inline image data,
// which is not tokenised.
constexpr std::array<const char*, 73> kOperators = {
    "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0",  "d1", "Do", "DP", "EI",
    "EMC", "ET", "EX", "f",  "F",   "f*", "G",   "g",  "gs", "h",  "i",  "ID", "j",  "J",  "K",   "k",  "l",  "m",  "M",
    "MP", "n",  "q",  "Q",  "re",  "RG", "rg",  "ri", "s",  "S",  "SC", "sc", "SCN", "scn", "sh", "T*", "Tc", "Td",
    "TD", "Tf", "Tj", "TJ", "TL",  "Tm", "Tr",  "Ts", "Tw", "Tz", "v",  "w",  "W",   "W*", "y",  "'",  "\""};

// Enough operators to tell content from noise without reading a whole page.
constexpr int kOperatorsToCheck = 4096;

bool KnownOperator(const char* keyword)
{
    return std::any_of(kOperators.begin(), kOperators.end(),
                       [keyword](const char* known) { return std::strcmp(known, keyword) == 0; });
}

// Bytes below 0x18 other than white space mean nothing in PDFDocEncoding
// (0x18 to 0x1F are accents there).
bool Control(unsigned char byte)
{
    return byte < 0x18 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f';
}

} // namespace

bool ReadsAsContent(std::string_view decoded)
{
    if (decoded.find_first_not_of(" \t\r\n\f", 0) == std::string_view::npos)
        return true;
    int operators = 0;
    try {
        PdfContentsTokenizer tokenizer(decoded.data(), static_cast<pdf_long>(decoded.size()));
        EPdfContentsType type;
        const char* keyword = nullptr;
        PdfVariant operand;
        while (operators < kOperatorsToCheck && tokenizer.ReadNext(type, keyword, operand)) {
            if (type != ePdfContentsType_Keyword)
                continue;
            if (!KnownOperator(keyword))
                return false;
            ++operators;
            if (std::strcmp(keyword, "BI") == 0)
                break; // image data follows
        }
    } catch (const PdfError&) {
        // damage ends the reading; what came before decides
    }
    return operators > 0;
}

bool ReadsAsText(std::string_view bytes)
{
    return std::none_of(bytes.begin(), bytes.end(), [](char c) { return Control(static_cast<unsigned char>(c)); });
}

bool InfoReadsAsText(PdfVecObjects& objects, const PdfObject& trailer)
{
    try {
        const PdfObject* info = Resolve(objects, trailer.GetDictionary().GetKey(PdfName("Info")));
        if (!info || !info->IsDictionary())
            return true;
        size_t strings = 0;
        for (const auto& [key, value] : info->GetDictionary().GetKeys()) {
            const PdfObject* resolved = Resolve(objects, value);
            if (!resolved || !(resolved->IsString() || resolved->IsHexString()))
                continue;
            ++strings;
            const PdfString& text = resolved->GetString();
            // PoDoFo keeps UTF-16 text without its byte order mark.
            const std::string bytes = text.IsUnicode() ? text.GetStringUtf8()
                                                       : std::string(text.GetString(), static_cast<size_t>(text.GetLength()));
            if (ReadsAsText(bytes))
                return true;
        }
        return strings == 0;
    } catch (const PdfError&) {
        return false;
    }
}

} // namespace heslovna
