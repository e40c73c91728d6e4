// Texts the command-line tool shows of its own, in UTF-8. Everything else
// it says is the window's text for the same situation.
#pragma once

#include "Failure.h"

#include <cstddef>
#include <string>

namespace cli {

// Every line the tool writes to standard error starts with its name, as
// with GNU tools, so that a script's log says where a line comes from.
inline constexpr const char* kMessagePrefix = "heslovna-cli: ";

inline constexpr const char* kPasswordNotAscii =
    "Heslo obsahuje znaky, které 128bit šifrování nepodporuje (např. č, š, á, ü). Pro 128bit šifrování "
    "použijte jen písmena bez diakritiky, číslice a běžné symboly, nebo zvolte silné 256bit šifrování "
    "volbou --aes256.";
inline constexpr const char* kPasswordsDiffer = "Hesla se neshodují";
inline constexpr const char* kTryAgain = "Zkuste to znovu.";
inline constexpr const char* kMissingFile = "Soubor neexistuje.";
inline constexpr const char* kFolder = "Jde o složku, ne o soubor.";
inline constexpr const char* kNotAFile = "Nejde o běžný soubor.";
inline constexpr const char* kNotReadable =
    "Soubor nelze číst: chybí oprávnění, nebo ho má otevřený jiný program.";
inline constexpr const char* kCannotOpen = "Soubor nelze otevřít pro čtení.";
// Around the output and the earlier file that has it already.
inline constexpr const char* kSameOutputBefore = "Kopie by se jmenovala \"";
inline constexpr const char* kSameOutputMiddle = "\" stejně jako kopie dříve uvedeného souboru \"";
inline constexpr const char* kSameOutputAfter =
    "\" a přepsala by ji; soubor nebyl zpracován (ani s --force; přejmenujte jej, nebo jej zpracujte zvlášť)";
inline constexpr const char* kSignedRefused =
    "Dokument je digitálně podepsán a v kopii by podpis nebyl platný; soubor nebyl zpracován "
    "(--allow-signed jej přesto zpracuje)";

// After a signal stopped the batch: how many of the files were written.
std::string InterruptedText(const char* signalName, size_t written, size_t files);

// What the tool says about a failure: the window's text, except where that
// points to a control of the window. Null when nothing is said.
const char* MessageFor(heslovna::Failure failure);

} // namespace cli
