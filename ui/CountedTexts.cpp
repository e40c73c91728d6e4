/*
 * Turns counts into Czech sentences by choosing a ready-made UTF-8 format for the number and
 * filling it in. CountOf sorts the number into a form, FormFor picks the text for that form, and
 * Counted or CountedWithReason formats it. BatchSummaryText joins such pieces with spaces and only
 * reads the tally. The formats must take their arguments in the order passed here: the count as
 * unsigned long, then the reason as a string.
 */
#include "CountedTexts.h"

#include "BatchTally.h"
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
    // size_t is wider than unsigned long on 64-bit Windows, so the cast gives the format the same
    // argument type on each platform.
    return wxString::Format(wxString::FromUTF8(utf8), static_cast<unsigned long>(count));
}

// The form for `count` of the three given.
const char* FormFor(size_t count, const char* one, const char* few, const char* many)
{
    switch (CountOf(count)) {
    case CzechCount::One:
        return one;
    case CzechCount::Few:
        return few;
    case CzechCount::Many:
        break;
    }
    return many;
}

wxString Counted(size_t count, const char* one, const char* few, const char* many)
{
    return Formatted(FormFor(count, one, few, many), count);
}

wxString CountedWithReason(size_t count, const char* one, const char* few, const char* many, const wxString& reason)
{
    return wxString::Format(wxString::FromUTF8(FormFor(count, one, few, many)), static_cast<unsigned long>(count),
                            reason);
}

wxString Headline(const BatchTally& tally, bool encrypting)
{
    // A stopped batch gets its own opening: with total 10, reported 6 and written 4, four files
    // were not taken up and the text is StoppedBatchText(4, 10).
    if (tally.NotTakenUp() > 0)
        return StoppedBatchText(tally.written, tally.total);
    const char* writtenOf = encrypting ? ui::text::kEncryptedOf : ui::text::kDecryptedOf;
    // The ending follows the total, not the number written: 1 of 5 takes kOfMany.
    return wxString::Format(wxString::FromUTF8(writtenOf), static_cast<unsigned long>(tally.written),
                            static_cast<unsigned long>(tally.total)) +
           wxString::FromUTF8(CountOf(tally.total) == CzechCount::One ? ui::text::kOfOne : ui::text::kOfMany);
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
    // The rest is everything not written, failed and skipped files included, so 4 of 5 takes the
    // singular. written must not exceed total, or the subtraction wraps.
    const char* rest = total - written == 1 ? ui::text::kStoppedRestOne : ui::text::kStoppedRestMany;
    return wxString::Format(wxString::FromUTF8(ui::text::kStoppedWritten), static_cast<unsigned long>(written)) +
           Formatted(ofTotal, total) + wxString::FromUTF8(rest);
}

wxString RemainingFilesText(size_t remaining)
{
    return Counted(remaining, ui::text::kRemainingOne, ui::text::kRemainingFew, ui::text::kRemainingMany);
}

wxString SameFailureAgainText(size_t inARow)
{
    return Formatted(ui::text::kSameFailureAgain, inARow);
}

wxString BatchSummaryText(const BatchTally& tally, bool encrypting)
{
    using namespace ui::text;
    wxString text = Headline(tally, encrypting);
    for (const auto& [reason, count] : tally.failures)
        text += " " + CountedWithReason(count, kFailedOne, kFailedFew, kFailedMany, wxString::FromUTF8(reason));
    // The sentence has three forms but the reason only two: 3 kept outputs combine kSkippedFileFew
    // with kKeptOutputMany.
    if (tally.keptOutputs > 0)
        text += " " + CountedWithReason(tally.keptOutputs, kSkippedFileOne, kSkippedFileFew, kSkippedFileMany,
                                        wxString::FromUTF8(tally.keptOutputs == 1 ? kKeptOutputOne : kKeptOutputMany));
    if (tally.declinedSigned > 0)
        text += " " + CountedWithReason(tally.declinedSigned, kSkippedFileOne, kSkippedFileFew, kSkippedFileMany,
                                        wxString::FromUTF8(tally.declinedSigned == 1 ? kSignedOne : kSignedMany));
    // Added under the same condition that gives the headline its stopped form, so the two appear
    // together.
    if (tally.NotTakenUp() > 0)
        text += " " + Counted(tally.NotTakenUp(), kNotTakenUpOne, kNotTakenUpFew, kNotTakenUpMany);
    return text;
}
