/*
 * Picks the platform's generator at compile time and turns a failure it reports into an exception,
 * so callers have no status to check.
 */
#include "SecureRandom.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#elif defined(__linux__)
#include <cerrno>
#include <sys/random.h>
#else
#include <stdlib.h>
#endif

namespace heslovna {

void FillSecureRandom(unsigned char* buffer, size_t length)
{
#if defined(_WIN32)
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw std::runtime_error("BCryptGenRandom failed");
#elif defined(__linux__)
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues after what is already filled.
    while (filled < length) {
        const ssize_t got = getrandom(buffer + filled, length - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("getrandom failed");
        }
        filled += static_cast<size_t>(got);
    }
#else
    arc4random_buf(buffer, length);
#endif
}

} // namespace heslovna
