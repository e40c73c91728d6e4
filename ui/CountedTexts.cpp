#include "CountedTexts.h"

#include "UiText.h"

namespace {

// Czech has three forms after a number: 1, 2 to 4, and the rest (0, 5 and
// up, 22 as much as 25).
enum class CzechCount { One, Few, Many };

CzechCount CountOf(size_t count)
{
    if (count == 1)
        return CzechCount::One;
    return count >= 2 && count <= 4 ? CzechCount::Few : CzechCount::Many;
}

wxString Formatted(const char* utf8, size_t count)
{
    return wxString::Format(wxString::FromUTF8(utf8), static_cast<unsigned long>(count));
}

} // namespace

wxString SkippedFilesText(size_t skipped)
{
    switch (CountOf(skipped)) {
    case CzechCount::One:
        return wxString::FromUTF8(ui::text::kSkippedOne);
    case CzechCount::Few:
        return Formatted(ui::text::kSkippedFew, skipped);
    case CzechCount::Many:
        break;
    }
    return Formatted(ui::text::kSkippedMany, skipped);
}

wxString StoppedBatchText(size_t written, size_t total)
{
    // "z" takes the genitive: z 1 souboru, z 2 (5, 40) souborů.
    const char* ofTotal = CountOf(total) == CzechCount::One ? ui::text::kStoppedOfOne : ui::text::kStoppedOfMany;
    const char* rest = total - written == 1 ? ui::text::kStoppedRestOne : ui::text::kStoppedRestMany;
    return wxString::Format(wxString::FromUTF8(ui::text::kStoppedWritten), static_cast<unsigned long>(written)) +
           Formatted(ofTotal, total) + wxString::FromUTF8(rest);
}
