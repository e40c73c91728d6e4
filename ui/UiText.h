// Texts of the main window and of the batch commands, in UTF-8.
#pragma once

#include <wx/intl.h>
#include <wx/string.h>

namespace ui {
namespace text {

// Window labels: shown through the translation lookup.
inline constexpr const char* kTitle = "Heslovna";
inline constexpr const char* kHowTo = "Jak postupovat:";
inline constexpr const char* kPasswordHint = "Zadejte heslo a následně jej zopakujte pro kontrolu";
// This text names the button by its label, so it has to change together with kEncryptButton.
inline constexpr const char* kEncryptHint = "Klikněte na Zašifrovat a vyberte soubory, které chcete zaheslovat";
// Tied in the same way to the label in kDecryptButton.
inline constexpr const char* kDecryptHint =
    "Pro odstranění hesla postupujte obdobně, jen vyberte tlačítko Dešifrovat";
inline constexpr const char* kPasswordLabel = "Heslo";
inline constexpr const char* kPasswordAgainLabel = "heslo znovu";
inline constexpr const char* kStrongCipher =
    "Použít silné 256bit šifrování (starší PDF prohlížeče nemusí podporovat)";
inline constexpr const char* kEncryptButton = "Zašifrovat";
inline constexpr const char* kDecryptButton = "Dešifrovat";
inline constexpr const char* kAboutButton = "O programu";
inline constexpr const char* kQuitButton = "Konec";
inline constexpr const char* kFileDialogMessage = "Vybrat soubor";
// testDialog passes this pattern through Translated() too, so a catalogue entry for it would
// change which files the dialog lists.
inline constexpr const char* kFileDialogWildcard = "*.pdf";

// Message boxes: used as written.
inline constexpr const char* kAboutCaption = "O programu";
inline constexpr const char* kMessageCaption = "Message";
inline constexpr const char* kDoneCaption = "Hotovo";
inline constexpr const char* kPasswordsDiffer = "Hesla se neshodují";
// The _enc ending promised here has to match the suffix WindowBatch is given for encryption.
inline constexpr const char* kEncryptDone =
    "Hotovo, soubory jsou zabezpečeny. Naleznete je ve stejné složce, jako originální soubory, název končí na _enc";
// The _dec ending has to match the decryption suffix in the same way.
inline constexpr const char* kDecryptDone =
    "Hotovo, heslo bylo odstraněno. Soubory naleznete ve stejné složce, jako originální soubory, název končí na _dec";
inline constexpr const char* kOverwriteCaption = "Cílový soubor existuje";
// Ends with the opening quote, and kOverwriteAfter starts with the closing one;
// WindowBatch::AskOverwrite joins them around the output path and adds no spaces.
inline constexpr const char* kOverwriteBefore = "Cílový soubor \"";
inline constexpr const char* kOverwriteAfter = "\" existuje. Přejete si jej přepsat?";
inline constexpr const char* kSignedCaption = "Dokument je podepsán";
inline constexpr const char* kSignedBefore = "Dokument \"";
inline constexpr const char* kSignedAfter =
    "\" je digitálně podepsán. V kopii už podpis nebude platný, originál si ho ponechá. Přejete si kopii přesto "
    "vytvořit?";
inline constexpr const char* kSkippedCaption = "Přeskočené soubory";
// Czech needs three forms: this one fits 1, kSkippedFew 2 to 4, kSkippedMany 0 and 5 upwards. The
// 1 is written out, so there is no argument to format.
inline constexpr const char* kSkippedOne = "1 soubor nebyl zpracován, protože nejde o PDF.";
// %lu takes an unsigned long; a size_t needs a cast where it is wider, as on 64-bit Windows.
inline constexpr const char* kSkippedFew = "%lu soubory nebyly zpracovány, protože nejde o PDF.";
inline constexpr const char* kSkippedMany = "%lu souborů nebylo zpracováno, protože nejde o PDF.";
inline constexpr const char* kStoppedCaption = "Přerušeno";
// First of three pieces that carry their own spaces and comma. With 2 of 5 files done,
// kStoppedOfMany and kStoppedRestMany complete it as "hotovo 2 z 5 souborů, ostatní zůstaly beze
// změny."
inline constexpr const char* kStoppedWritten = "Zpracování přerušeno: hotovo %lu";
// The noun agrees with the total, not with the number done: singular for a total of 1,
// kStoppedOfMany otherwise.
inline constexpr const char* kStoppedOfOne = " z %lu souboru, ";
inline constexpr const char* kStoppedOfMany = " z %lu souborů, ";
// Fits exactly one file left over, whatever the total.
inline constexpr const char* kStoppedRestOne = "zbylý soubor zůstal beze změny.";
inline constexpr const char* kStoppedRestMany = "ostatní zůstaly beze změny.";

// The progress window of a batch.
inline constexpr const char* kProgressTitle = "Zpracování souborů";
inline constexpr const char* kProgressFileOf = "soubor %lu z %lu";
inline constexpr const char* kProgressStop = "Storno";
inline constexpr const char* kProgressStopping = "Dávka skončí po tomto souboru";

} // namespace text

// FromUTF8 keeps the Czech letters intact whatever the current locale. Text without a catalogue
// entry comes back unchanged.
inline wxString Translated(const char* utf8) { return wxGetTranslation(wxString::FromUTF8(utf8)); }

} // namespace ui
