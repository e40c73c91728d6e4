#include "ContentCheck.h"

#include "DocumentInspection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace heslovna {

using namespace PoDoFo;

namespace {

struct Operator
{
    const char* name;
    int operands; // -1: one or more (colour components, a pattern's name)
};

// The operators of ISO 32000-2, Annex A, with their operands; "BI" starts
// inline image data, which is not tokenised.
constexpr std::array<Operator, 73> kOperators = {{
    {"b", 0},   {"B", 0},   {"b*", 0},  {"B*", 0},  {"BDC", 2}, {"BI", 0},  {"BMC", 1}, {"BT", 0},  {"BX", 0},
    {"c", 6},   {"cm", 6},  {"CS", 1},  {"cs", 1},  {"d", 2},   {"d0", 2},  {"d1", 6},  {"Do", 1},  {"DP", 2},
    {"EI", 0},  {"EMC", 0}, {"ET", 0},  {"EX", 0},  {"f", 0},   {"F", 0},   {"f*", 0},  {"G", 1},   {"g", 1},
    {"gs", 1},  {"h", 0},   {"i", 1},   {"ID", 0},  {"j", 1},   {"J", 1},   {"K", 4},   {"k", 4},   {"l", 2},
    {"m", 2},   {"M", 1},   {"MP", 1},  {"n", 0},   {"q", 0},   {"Q", 0},   {"re", 4},  {"RG", 3},  {"rg", 3},
    {"ri", 1},  {"s", 0},   {"S", 0},   {"SC", -1}, {"sc", -1}, {"SCN", -1}, {"scn", -1}, {"sh", 1}, {"T*", 0},
    {"Tc", 1},  {"Td", 2},  {"TD", 2},  {"Tf", 2},  {"Tj", 1},  {"TJ", 1},  {"TL", 1},  {"Tm", 6},  {"Tr", 1},
    {"Ts", 1},  {"Tw", 1},  {"Tz", 1},  {"v", 4},   {"w", 1},   {"W", 0},   {"W*", 0},  {"y", 4},   {"'", 1},
    {"\"", 3}}};

// Enough operators to tell content from noise without reading a whole page.
constexpr int kOperatorsToCheck = 4096;

// Noise too may show an operator or two before it breaks off (a lone "m"
// or "Q" followed by a comment or a string that runs to the end); content
// shows many. Below this many, each operator must also have its operands.
constexpr int kOperatorsOfContent = 8;

const Operator* FindOperator(const char* keyword)
{
    const auto found = std::find_if(kOperators.begin(), kOperators.end(),
                                    [keyword](const Operator& known) { return std::strcmp(known.name, keyword) == 0; });
    return found == kOperators.end() ? nullptr : &*found;
}

bool TakesOperands(const Operator& op, int operands)
{
    return op.operands < 0 ? operands > 0 : operands == op.operands;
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
    int operands = 0;
    bool everyOperandCountFits = true;
    try {
        PdfContentsTokenizer tokenizer(decoded.data(), static_cast<pdf_long>(decoded.size()));
        EPdfContentsType type;
        const char* keyword = nullptr;
        PdfVariant operand;
        while (operators < kOperatorsToCheck && tokenizer.ReadNext(type, keyword, operand)) {
            if (type != ePdfContentsType_Keyword) {
                ++operands;
                continue;
            }
            const Operator* op = FindOperator(keyword);
            if (!op)
                return false;
            everyOperandCountFits = everyOperandCountFits && TakesOperands(*op, operands);
            ++operators;
            operands = 0;
            if (std::strcmp(keyword, "BI") == 0)
                break; // image data follows
        }
    } catch (const PdfError&) {
        // damage ends the reading; what came before decides
        return operators >= kOperatorsOfContent;
    }
    if (operators >= kOperatorsOfContent)
        return true;
    // Operands left at the end have lost their operator: cut short, or a
    // string never closed ran over the rest (as in noise).
    return operators > 0 && operands == 0 && everyOperandCountFits;
}

bool ReadsAsText(std::string_view bytes)
{
    return std::none_of(bytes.begin(), bytes.end(), [](char c) { return Control(static_cast<unsigned char>(c)); });
}

namespace {

// PoDoFo keeps UTF-16 text without its byte order mark, and its own
// conversion to UTF-8 reads past the end of an odd number of bytes (as
// noise decrypted with a wrong key may give). Each code unit below 0x80 is
// the byte it is, any other one a byte that is no control character.
std::string TextBytes(const PdfString& text)
{
    const char* bytes = text.GetString();
    const auto length = static_cast<size_t>(std::max<pdf_long>(text.GetLength(), 0));
    if (!text.IsUnicode() || !bytes)
        return std::string(bytes ? bytes : "", bytes ? length : 0);
    std::string units;
    units.reserve(length / 2);
    for (size_t i = 0; i + 1 < length; i += 2) {
        const unsigned unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        units += unit < 0x80 ? static_cast<char>(unit) : 'x';
    }
    return units;
}

struct StringTally
{
    size_t strings = 0;
    size_t text = 0;
};

void TallyStrings(const PdfObject& value, StringTally& tally, int depth)
{
    if (depth > 64)
        return;
    if (value.IsString() || value.IsHexString()) {
        ++tally.strings;
        tally.text += ReadsAsText(TextBytes(value.GetString())) ? 1 : 0;
    } else if (value.IsArray()) {
        for (const PdfObject& item : value.GetArray())
            TallyStrings(item, tally, depth + 1);
    } else if (value.IsDictionary()) {
        for (const auto& [key, entry] : value.GetDictionary().GetKeys())
            if (key != PdfName("Contents") || !entry->IsHexString()) // a signature's DER
                TallyStrings(*entry, tally, depth + 1);
    }
}

} // namespace

bool StringsReadAsText(PdfVecObjects& objects)
{
    StringTally tally;
    for (const PdfObject* object : objects) {
        try {
            TallyStrings(*object, tally, 0);
        } catch (const PdfError&) {
            ++tally.strings; // a value that does not read counts against
        }
    }
    return tally.strings > 0 && tally.text * 4 >= tally.strings;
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
            if (ReadsAsText(TextBytes(resolved->GetString())))
                return true;
        }
        return strings == 0;
    } catch (const PdfError&) {
        return false;
    }
}

} // namespace heslovna
