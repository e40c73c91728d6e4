#include "CliMessages.h"

namespace cli {

const char* MessageFor(heslovna::Failure failure)
{
    if (failure == heslovna::Failure::PasswordNotAscii)
        return kPasswordNotAscii; // names the option instead of the check box
    return heslovna::MessageFor(failure).text;
}

} // namespace cli
