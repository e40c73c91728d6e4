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
inline constexpr const char* kEncryptHint = "Klikněte na Zašifrovat a vyberte soubory, které chcete zaheslovat";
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
// The access key of each, underlined in its label (as the label's letter,
// so that it survives the translation lookup): Alt+Z, Alt+D, Alt+O, Alt+K
// and Alt+S for "silné".
inline constexpr const char* kEncryptKey = "Z";
inline constexpr const char* kDecryptKey = "D";
inline constexpr const char* kAboutKey = "O";
inline constexpr const char* kQuitKey = "K";
inline constexpr const char* kStrongCipherKey = "s";
inline constexpr const char* kFileDialogMessage = "Vybrat soubor";
// testDialog passes this pattern through Translated() too, so a catalogue entry for it would
// change which files the dialog lists.
inline constexpr const char* kFileDialogWildcard = "*.pdf";

// Message boxes: used as written.
inline constexpr const char* kAboutCaption = "O programu";
// The toolkit's default caption, shown in the toolkit's translation.
inline constexpr const char* kMessageCaption = "Message";
inline constexpr const char* kDoneCaption = "Hotovo";
inline constexpr const char* kPasswordsDiffer = "Hesla se neshodují";
inline constexpr const char* kEncryptDone =
    "Hotovo, soubory jsou zabezpečeny. Naleznete je ve stejné složce, jako originální soubory, název končí na _enc";
inline constexpr const char* kDecryptDone =
    "Hotovo, heslo bylo odstraněno. Soubory naleznete ve stejné složce, jako originální soubory, název končí na _dec";
inline constexpr const char* kOverwriteCaption = "Cílový soubor existuje";
inline constexpr const char* kOverwriteBefore = "Cílový soubor \"";
inline constexpr const char* kOverwriteAfter = "\" existuje. Přejete si jej přepsat?";
inline constexpr const char* kSignedCaption = "Dokument je podepsán";
inline constexpr const char* kSignedBefore = "Dokument „";
inline constexpr const char* kSignedAfter =
    "“ je digitálně podepsán. V kopii už podpis nebude platný, originál si ho ponechá. Přejete si kopii přesto "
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
inline constexpr const char* kProgressStopping = "Dokončuji rozpracované soubory…";
inline constexpr const char* kProgressGaugeName = "Průběh zpracování";

// The overwrite question's check box.
inline constexpr const char* kForAllFiles = "Použít pro všechny další soubory v této dávce";

// A message about one file of a batch: which file, why, and while files
// remain, whether to go on.
inline constexpr const char* kFileBefore = "Soubor „";
inline constexpr const char* kFileAfter = "“:\n";
inline constexpr const char* kRemainingOne = "Zbývá %lu soubor.";
inline constexpr const char* kRemainingFew = "Zbývají %lu soubory.";
inline constexpr const char* kRemainingMany = "Zbývá %lu souborů.";
inline constexpr const char* kSameFailureAgain =
    "Stejná chyba se opakuje u %lu souborů za sebou. Budete-li pokračovat, další soubory se stejnou chybou se už "
    "nebudou hlásit jednotlivě, najdete je v souhrnu na konci.";
inline constexpr const char* kGoOn = "Pokračovat";
inline constexpr const char* kStopBatch = "Zastavit dávku";

// The closing summary of a batch in which not every file was written.
inline constexpr const char* kSummaryCaption = "Dávka dokončena";
inline constexpr const char* kEncryptedOf = "Zašifrováno %lu z %lu ";
inline constexpr const char* kDecryptedOf = "Dešifrováno %lu z %lu ";
inline constexpr const char* kOfOne = "souboru.";
inline constexpr const char* kOfMany = "souborů.";
inline constexpr const char* kFailedOne = "%lu soubor se nepodařilo zpracovat (%s).";
inline constexpr const char* kFailedFew = "%lu soubory se nepodařilo zpracovat (%s).";
inline constexpr const char* kFailedMany = "%lu souborů se nepodařilo zpracovat (%s).";
inline constexpr const char* kSkippedFileOne = "%lu soubor byl přeskočen (%s).";
inline constexpr const char* kSkippedFileFew = "%lu soubory byly přeskočeny (%s).";
inline constexpr const char* kSkippedFileMany = "%lu souborů bylo přeskočeno (%s).";
inline constexpr const char* kKeptOutputOne = "existující cílový soubor nebyl přepsán";
inline constexpr const char* kKeptOutputMany = "existující cílové soubory nebyly přepsány";
inline constexpr const char* kSignedOne = "podepsaný dokument";
inline constexpr const char* kSignedMany = "podepsané dokumenty";
inline constexpr const char* kNotTakenUpOne = "Po přerušení už nebyl zpracován %lu soubor.";
inline constexpr const char* kNotTakenUpFew = "Po přerušení už nebyly zpracovány %lu soubory.";
inline constexpr const char* kNotTakenUpMany = "Po přerušení už nebylo zpracováno %lu souborů.";

// Why a file was not written, in a few words, for the summary.
inline constexpr const char* kReasonWrongPassword = "nesprávné heslo";
inline constexpr const char* kReasonDamaged = "poškozený soubor";
inline constexpr const char* kReasonAlreadyProtected = "soubor už je chráněn heslem";
inline constexpr const char* kReasonNotSaved = "nepodařilo se uložit";
inline constexpr const char* kReasonInputChanged = "soubor se během čtení změnil";
inline constexpr const char* kReasonOutOfMemory = "došla paměť";
inline constexpr const char* kReasonNotDecrypted = "nepodporované šifrování nebo chyba při ukládání";
inline constexpr const char* kReasonPassword = "heslo nelze použít";

} // namespace text

// FromUTF8 keeps the Czech letters intact whatever the current locale. Text without a catalogue
// entry comes back unchanged.
inline wxString Translated(const char* utf8) { return wxGetTranslation(wxString::FromUTF8(utf8)); }

// A label translated, then with its access key marked: the first `key`
// in it is underlined (nothing is marked when the translation lacks it).
inline wxString WithAccessKey(const char* utf8, const char* key)
{
    wxString label = Translated(utf8);
    const int at = label.Find(wxString::FromUTF8(key));
    if (at != wxNOT_FOUND)
        label.insert(static_cast<size_t>(at), "&");
    return label;
}

} // namespace ui
