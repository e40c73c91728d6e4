/*
 * Picks the tool's wording for a failure and builds the summary of an interrupted batch.
 */
#include "CliMessages.h"

#include <string>

namespace cli {

const char* MessageFor(heslovna::Failure failure)
{
    if (failure == heslovna::Failure::PasswordNotAscii)
        return kPasswordNotAscii; // names the option instead of the check box
    return heslovna::MessageFor(failure).text;
}

// For SIGTERM with 2 of 5 files written, the middle reads "signálem SIGTERM: zapsáno 2 z 5".
std::string InterruptedText(const char* signalName, size_t written, size_t files)
{
    return std::string("Zpracování přerušeno signálem ") + signalName + ": zapsáno " + std::to_string(written) +
           " z " + std::to_string(files) + "; nic nezůstalo zapsáno napůl";
}

} // namespace cli
