/*
 * Serves requests from a buffered block and passes those larger than the block straight to the
 * system generator.
 */
#include "RandomPool.h"

#include "SecureRandom.h"

#include <cstring>

namespace heslovna {

void RandomPool::Fill(unsigned char* out, size_t length)
{
    if (length > m_bytes.size()) {
        FillSecureRandom(out, length);
        return;
    }
    if (m_bytes.size() - m_used < length) {
        FillSecureRandom(m_bytes.data(), m_bytes.size());
        // Reset only after the refill succeeded, so an exception leaves spent bytes marked as
        // used.
        m_used = 0;
    }
    std::memcpy(out, m_bytes.data() + m_used, length);
    std::memset(m_bytes.data() + m_used, 0, length); // handed out: not kept
    m_used += length;
}

} // namespace heslovna
