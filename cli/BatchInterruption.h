// SIGINT, SIGTERM and SIGHUP while a batch runs. The first one stops the
// batch as Storno does in the window: no file is taken up after it, the
// files being written are finished (or fail) as they would have, and no
// temporary file is left. A second one ends the program at once, removing
// the files still being written. Afterwards the program ends as the signal
// would have ended it, so a shell sees the status 128 + its number.
// Elsewhere than POSIX nothing is caught.
#pragma once

namespace cli {

class BatchInterruption
{
public:
    // Catches the signals that are not ignored (nohup's SIGHUP stays so).
    BatchInterruption();
    // Gives them back their former handling.
    ~BatchInterruption();
    BatchInterruption(const BatchInterruption&) = delete;
    BatchInterruption& operator=(const BatchInterruption&) = delete;

    // The first signal caught, or 0.
    int Signal() const;
    // Its name, as "SIGTERM".
    const char* SignalName() const;
    // Ends the program by the signal caught.
    [[noreturn]] void EndBySignal();
};

} // namespace cli
