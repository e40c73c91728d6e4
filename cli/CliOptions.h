#pragma once

#include <string>
#include <vector>

namespace cli {

inline constexpr const char* kUsage =
    "Použití: heslovna-cli encrypt [--aes256] [--force] [--allow-signed] [-j N]\n"
    "                              SOUBOR...\n"
    "         heslovna-cli decrypt [--force] [--allow-signed] [-j N] SOUBOR...\n"
    "         heslovna-cli --help | --version\n"
    "\n"
    "encrypt  zahesluje každý SOUBOR; kopie se uloží vedle něj jako JMÉNO_enc.pdf\n"
    "         (AES; heslo pro otevření i pro úpravy stejné, žádná oprávnění)\n"
    "decrypt  odstraní z každého SOUBORU heslo; kopie se uloží jako JMÉNO_dec.pdf\n"
    "Originální soubory zůstávají vždy beze změny.\n"
    "\n"
    "Volby:\n"
    "  --aes256        silné 256bit šifrování (jinak 128bit, jehož heslo smí\n"
    "                  obsahovat jen písmena bez diakritiky, číslice a běžné\n"
    "                  symboly)\n"
    "  --force         přepíše existující kopii (jinak zůstane beze změny a soubor\n"
    "                  se nezpracuje)\n"
    "  --allow-signed  zpracuje i digitálně podepsaný dokument (podpis v kopii\n"
    "                  nebude platný; originál si ho ponechá)\n"
    "  -j, --jobs N    zpracuje až N souborů najednou (výchozí: tolik, kolik má\n"
    "                  počítač jader; -j 1 jeden po druhém; méně, nestačí-li\n"
    "                  limit otevřených souborů); zprávy i výsledek jsou stejné\n"
    "                  jako při zpracování jednoho po druhém\n"
    "  --              konec voleb: vše další jsou soubory, i když začínají \"-\"\n"
    "  -h, --help      vypíše tuto nápovědu (ve Windows také /?)\n"
    "  --version       vypíše verzi programu a jeho licenci\n"
    "\n"
    "Heslo se čte ze standardního vstupu (konec řádku na jeho konci se vynechá),\n"
    "nikdy z příkazové řádky. Z terminálu se zadává skrytě, při šifrování dvakrát;\n"
    "když se hesla neshodují nebo heslo nejde použít, program se zeptá znovu\n"
    "(nejvýše třikrát).\n"
    "\n"
    "Návratový kód:\n"
    "  0  všechny soubory byly zapsány\n"
    "  1  některý soubor nebyl zapsán (důvod je na standardním chybovém výstupu)\n"
    "     nebo heslo nešlo použít\n"
    "  2  chybné použití (chybí příkaz nebo soubory, neznámý příkaz nebo volba)\n"
    "  128+N  přerušeno signálem N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP): soubory,\n"
    "     které se právě zapisovaly, se dokončí, další se nezpracují; druhý signál\n"
    "     ukončí program hned a rozpracované soubory odstraní\n";

// What follows a usage error's own line, as GNU tools point to their help.
inline constexpr const char* kUsageHint = "Zkuste „heslovna-cli --help“.";

enum class Action { Run, ShowHelp, ShowVersion, UsageError };

struct ParsedOptions
{
    Action action = Action::UsageError;
    std::string error; // for a usage error: one line, without the program's name
    // False means decrypt, the only other command accepted.
    bool encrypt = false;
    // Accepted only with encrypt; false there means 128-bit.
    bool aes256 = false;
    bool force = false;
    bool allowSigned = false;
    unsigned jobs = 0; // 0: all cores
    // In the order given, duplicates included; at least one name when the action is Run.
    std::vector<std::string> files;
};

// How help is asked for besides -h and --help: "/?" where that is the
// platform's convention.
enum class HelpSpelling { GnuOnly, GnuAndSlash };

// Options may stand before or after the command, up to "--". -h, --help
// and --version stand alone: anything beside them is a usage error, so that
// a mistyped command line is never silently taken for a request for help.
ParsedOptions ParseOptions(int argc, const char* const* argv, HelpSpelling helpSpelling);

} // namespace cli
