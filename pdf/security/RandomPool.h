// Random bytes for the many IVs of one document (two for each page of a
// typical file), drawn from the system's generator a few kilobytes at a
// time instead of with a system call each. The bytes are the generator's
// own and each is handed out once. One pool serves one thread.
#pragma once

#include <array>
#include <cstddef>

namespace heslovna {

class RandomPool
{
public:
    // Throws std::runtime_error when the system cannot deliver.
    void Fill(unsigned char* out, size_t length);

private:
    std::array<unsigned char, 4096> m_bytes{};
    size_t m_used = m_bytes.size(); // drawn when first needed
};

} // namespace heslovna
