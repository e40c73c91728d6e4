#include "BatchInterruption.h"

#include <cstdlib>

namespace cli {

// A console's Ctrl+C ends the program there; a temporary file it leaves is
// removed by the next run that saves into that folder.
BatchInterruption::BatchInterruption() = default;
BatchInterruption::~BatchInterruption() = default;

int BatchInterruption::Signal() const
{
    return 0;
}

const char* BatchInterruption::SignalName() const
{
    return "";
}

void BatchInterruption::EndBySignal()
{
    std::_Exit(1);
}

} // namespace cli
