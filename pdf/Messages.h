// Texts the per-file routines show, in UTF-8.
#pragma once

namespace heslovna {

namespace messages {

// Goes with refused passwords and an input that is already protected; a wrong password takes
// kErrorCaption.
inline constexpr const char* kMessageCaption = "Message";
inline constexpr const char* kErrorCaption = "Chyba";

inline constexpr const char* kAlreadyProtected = "Soubor je již heslem chráněn";
// Has no full stop because TextWithSystemReason appends a bracketed reason to it. It also serves
// UnsupportedRequest.
inline constexpr const char* kSaveFailed = "Soubor se nepodařilo uložit";
inline constexpr const char* kWrongPassword = "Nebylo zadáno správné heslo";
// For NotDecrypted without a system reason; with one, TextWithSystemReason uses kSaveFailed
// instead.
inline constexpr const char* kDecryptSaveFailed =
    "Soubor se nepodařilo uložit. Program je primárně určen k dešifrování souborů, které byly tímto programem "
    "rovněž zašifrovány. Použité šifrování ve Vašem souboru nemusí být podporováno.";
inline constexpr const char* kUnreadable =
    "Soubor se nepodařilo načíst. Soubor je poškozený nebo nejde o PDF dokument.";

inline constexpr const char* kInputChanged =
    "Soubor se během čtení změnil, kopie proto nebyla uložena. Zkuste to znovu, až bude soubor uložen celý.";

inline constexpr const char* kOutOfMemory =
    "Soubor se nepodařilo zpracovat, počítači došla paměť. Kopie nebyla uložena. Zavřete jiné programy a zkuste "
    "to znovu.";

inline constexpr const char* kEmptyPassword = "Heslo nesmí být prázdné";
inline constexpr const char* kPasswordNotAscii =
    "Heslo obsahuje znaky, které 128bit šifrování nepodporuje (např. č, š, á, ü). Pro 128bit šifrování "
    "použijte jen písmena bez diakritiky, číslice a běžné symboly, nebo zaškrtněte silné 256bit šifrování.";
// For a password that SASLprep refuses outright; the next two are for passwords it would accept
// but alter.
inline constexpr const char* kPasswordRejectedBySaslprep =
    "Heslo obsahuje znaky, které nelze v PDF heslu použít (např. řídicí nebo nepřiřazené znaky Unicode). "
    "Zvolte prosím jiné heslo.";
// Chosen when the first character that SASLprep changes becomes nothing or a plain space.
inline constexpr const char* kPasswordInvisibleCharacter =
    "Heslo obsahuje neviditelný znak nebo zvláštní mezeru (např. pevnou mezeru nebo měkký spojovník). "
    "Některé programy pro čtení PDF by takové heslo nepřijaly. Napište prosím heslo znovu bez tohoto znaku.";
// Also the fallback when no character changes on its own: "e" and a combining acute accent each
// stay as they are, but together they become "é".
inline constexpr const char* kPasswordSpecialCharacter =
    "Heslo obsahuje zvláštní podobu znaku (např. ligaturu „ﬁ“, horní index, znak plné šířky nebo písmeno "
    "a jeho diakritiku jako dva znaky). Některé programy pro čtení PDF by takové heslo nepřijaly. "
    "Napište prosím heslo znovu běžnými znaky.";

// Why the system did not let a file be saved.
inline constexpr const char* kReasonNoWriteAccess = "do složky nelze zapisovat, je jen pro čtení nebo chybí oprávnění";
// Like the other reasons, a fragment without capital or full stop, since it ends up inside
// brackets. An exceeded quota and a file too large for the file system are reported this way too.
inline constexpr const char* kReasonDiskFull = "na disku není dost místa";
// Covers a name that is too long, an illegal byte sequence and an invalid argument.
inline constexpr const char* kReasonNameRefused = "souborový systém nepřijal název souboru";
inline constexpr const char* kReasonNameTaken = "pod jménem výstupu už je jiný soubor nebo odkaz";
inline constexpr const char* kReasonFolderInTheWay = "pod jménem výstupu je složka";
// Stands for both a busy device or resource and a busy program file.
inline constexpr const char* kReasonTargetInUse = "výstupní soubor má otevřený jiný program";
inline constexpr const char* kReasonDeviceError = "chyba zařízení při zápisu";

} // namespace messages

} // namespace heslovna
