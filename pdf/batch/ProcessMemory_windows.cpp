#include "ProcessMemory.h"

namespace heslovna::batch {

// The Windows heap gives large blocks back by itself.
void ReturnLargeBuffersToTheSystem() {}

} // namespace heslovna::batch
