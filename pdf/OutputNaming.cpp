#include "OutputNaming.h"

namespace heslovna {

std::string OutputPathFor(const std::string& input, const std::string& suffix)
{
    const size_t lastSeparator = input.find_last_of("/\\");
    const size_t lastDot = input.find_last_of('.');
    const bool dotInFileName = lastDot != std::string::npos &&
                               (lastSeparator == std::string::npos || lastDot > lastSeparator);
    return (dotInFileName ? input.substr(0, lastDot) : input) + suffix;
}

} // namespace heslovna
