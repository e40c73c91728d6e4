#pragma once

#include <cstddef>

namespace heslovna {

// Fills the buffer from the operating system's cryptographic random number
// generator. Throws std::runtime_error when the system cannot deliver.
void FillSecureRandom(unsigned char* buffer, size_t length);

} // namespace heslovna
