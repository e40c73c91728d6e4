/*
 * Converts typed UTF-8 passwords into the byte strings that security handlers hash. DecodeUtf8 is
 * the strict gate in front of both normalisation and the single-byte encoders, which share
 * EncodeSingleByte and differ only in their table for the upper 128 bytes and in the treatment of
 * low control codes. Writing uses one fixed form per handler, while opening collects several
 * forms, because the encoding used by the producer is unknown. An encoder returns nothing rather
 * than substitute a character, so a lossy password is never tried.
 */
#include "PasswordEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <uninorm.h>
#endif

namespace heslovna {

namespace password {
namespace {

using HighHalf = std::array<char32_t, 128>; // code points of bytes 0x80-0xFF; 0 = unassigned

constexpr HighHalf kWindows1250 = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

constexpr HighHalf MakeWindows1252()
{
    HighHalf table{};
    constexpr char32_t low[32] = {
        0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    };
    for (int i = 0; i < 32; ++i)
        table[i] = low[i];
    for (int i = 32; i < 128; ++i)
        table[i] = static_cast<char32_t>(0x80 + i); // 0xA0-0xFF equal Latin-1
    return table;
}
constexpr HighHalf kWindows1252 = MakeWindows1252();

constexpr HighHalf MakePdfDocHighHalf()
{
    HighHalf table{};
    // One entry more than in MakeWindows1252: PDFDocEncoding puts the euro sign at 0xA0, where
    // Latin-1 has the no-break space.
    constexpr char32_t low[33] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC,
    };
    for (int i = 0; i < 33; ++i)
        table[i] = low[i];
    for (int i = 33; i < 128; ++i)
        table[i] = static_cast<char32_t>(0x80 + i); // 0xA1-0xFF equal Latin-1
    return table;
}
constexpr HighHalf kPdfDocHighHalf = MakePdfDocHighHalf();

// PDFDocEncoding replaces 0x18-0x1F with spacing accents.
constexpr char32_t kPdfDocAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};

// Decodes UTF-8; nothing for malformed input.
std::optional<std::u32string> DecodeUtf8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The leading bits give the sequence length. Zero marks a byte that cannot start a
        // sequence, such as a stray continuation byte.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        // The mask keeps the payload bits of the lead byte. For C5 A0 it is 0x1F, leaving 5;
        // shifting by six and adding 0x20 gives U+0160.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms, surrogates and values past the Unicode range are refused. C0 80, for
        // example, decodes to 0, below the minimum of 0x80 for two bytes.
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out.push_back(cp);
        i += length;
    }
    return out;
}

// A character's position in `high` plus 0x80 is its byte: U+0160 sits at index 10 of kWindows1250
// and becomes 0x8A, but at index 23 of kPdfDocHighHalf and becomes 0x97. One character without a
// byte makes the whole result empty.
std::optional<std::string> EncodeSingleByte(const std::string& utf8, const HighHalf& high, bool pdfDocLowRange)
{
    const auto decoded = DecodeUtf8(utf8);
    if (!decoded)
        return std::nullopt;
    std::string out;
    for (const char32_t cp : *decoded) {
        if (pdfDocLowRange) {
            const auto* accent = std::find(std::begin(kPdfDocAccents), std::end(kPdfDocAccents), cp);
            if (accent != std::end(kPdfDocAccents)) {
                out.push_back(static_cast<char>(0x18 + (accent - std::begin(kPdfDocAccents))));
                continue;
            }
            // The accents occupy 0x18-0x1F, so the control characters with those codes have no
            // byte of their own and would be read back as accents.
            if ((cp >= 0x18 && cp <= 0x1F) || cp == 0x7F)
                return std::nullopt;
        }
        if (cp != 0 && cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // Zero marks unassigned slots in the tables. Searching for U+0000 would hit such a gap,
        // index 1 in kWindows1250, and yield 0x81.
        const auto* found = cp == 0 ? std::end(high) : std::find(std::begin(high), std::end(high), cp);
        if (found == std::end(high))
            return std::nullopt;
        out.push_back(static_cast<char>(0x80 + (found - std::begin(high))));
    }
    return out;
}

} // namespace

std::string NormalizeNfc(const std::string& utf8)
{
    if (!DecodeUtf8(utf8))
        return utf8;
#ifdef _WIN32
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideLength);
    // Without a buffer the call returns only an estimate. The second call gives the true length,
    // which the conversion back to UTF-8 must use.
    int normalLength = NormalizeString(NormalizationC, wide.data(), wideLength, nullptr, 0);
    if (normalLength <= 0)
        return utf8;
    std::wstring normal(static_cast<size_t>(normalLength), L'\0');
    normalLength = NormalizeString(NormalizationC, wide.data(), wideLength, normal.data(), normalLength);
    if (normalLength <= 0)
        return utf8;
    const int outLength = WideCharToMultiByte(CP_UTF8, 0, normal.data(), normalLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(outLength), '\0');
    WideCharToMultiByte(CP_UTF8, 0, normal.data(), normalLength, out.data(), outLength, nullptr, nullptr);
    return out;
#else
    size_t length = 0;
    uint8_t* normal = u8_normalize(UNINORM_NFC, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(),
                                   nullptr, &length);
    if (!normal)
        return utf8;
    std::string out(reinterpret_cast<const char*>(normal), length);
    // With no buffer passed in, u8_normalize allocates the result with malloc and the caller owns
    // it.
    std::free(normal);
    return out;
#endif
}

std::optional<std::string> ToPdfDocEncoding(const std::string& utf8)
{
    return EncodeSingleByte(utf8, kPdfDocHighHalf, true);
}

std::optional<std::string> ToWindows1250(const std::string& utf8)
{
    return EncodeSingleByte(utf8, kWindows1250, false);
}

std::optional<std::string> ToWindows1252(const std::string& utf8)
{
    return EncodeSingleByte(utf8, kWindows1252, false);
}

std::optional<std::string> ForAes128(const std::string& utf8)
{
    // Readers disagree on how to encode other characters for revision 4
    // (typed bytes, Latin-1, PDFDocEncoding), so only printable ASCII opens
    // the same everywhere.
    for (const unsigned char c : utf8)
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
    return utf8;
}

std::string ForAes256(const std::string& utf8)
{
    return NormalizeNfc(utf8);
}

// Duplicates are dropped, so a plain ASCII password gives a single candidate. For U+0161 at
// revision 4 the list is C5 A1, then 9D from PDFDocEncoding, then 9A from Windows-1250;
// Windows-1252 gives 9A again and is skipped.
std::vector<std::string> CandidatesForOpening(const std::string& utf8, int revision)
{
    const std::string normal = NormalizeNfc(utf8);
    std::vector<std::string> candidates{normal};
    auto add = [&candidates](const std::optional<std::string>& bytes) {
        if (bytes && std::find(candidates.begin(), candidates.end(), *bytes) == candidates.end())
            candidates.push_back(*bytes);
    };
    // Later revisions define the password as UTF-8, so the 8-bit forms are not tried for them.
    if (revision <= 4) {
        add(ToPdfDocEncoding(normal));
        add(ToWindows1250(normal));
        add(ToWindows1252(normal));
    }
    add(utf8); // as typed, in case the producer skipped normalisation
    return candidates;
}

} // namespace password

} // namespace heslovna
