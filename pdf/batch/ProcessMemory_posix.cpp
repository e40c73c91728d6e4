#include "ProcessMemory.h"

#include <cstdlib> // defines __GLIBC__ where it is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heslovna::batch {

void ReturnLargeBuffersToTheSystem()
{
#if defined(__GLIBC__)
    // A fixed threshold: glibc would otherwise raise it to the size of each
    // large buffer freed, up to 32 MB, and keep the next ones in the heap.
    // Measured on a file of 200 000 pages: 166 MB resident at the peak
    // with the moving threshold, 135 MB with this one.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

} // namespace heslovna::batch
