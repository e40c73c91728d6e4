// A file opened for reading at any offset, each read one request to the
// system for just the bytes asked (no buffer of its own, no separate seek).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

namespace heslovna::bytes {

class PositionalFile
{
public:
    // Throws std::system_error when the file cannot be opened or sized.
    explicit PositionalFile(const std::filesystem::path& path);
    ~PositionalFile();
    PositionalFile(const PositionalFile&) = delete;
    PositionalFile& operator=(const PositionalFile&) = delete;

    // The size when it was opened.
    long long Size() const { return m_size; }

    // Reads up to `length` bytes from `offset` into `out`; the number read,
    // fewer only at the end of the file, -1 when the system fails.
    long long ReadAt(long long offset, char* out, size_t length);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    long long m_size = 0;
};

} // namespace heslovna::bytes
