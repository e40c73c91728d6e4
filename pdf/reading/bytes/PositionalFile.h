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

    // Whether the file is still the one opened, as it was: its name leads
    // to it, and its size and modification and change times are the same.
    // A file written to while it was read gives no faithful copy.
    bool UnchangedSinceOpened() const;

    // Reads up to `length` bytes from `offset` into `out`; the number read,
    // fewer only at the end of the file, -1 when the system fails.
    long long ReadAt(long long offset, char* out, size_t length);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    long long m_size = 0;
};

} // namespace heslovna::bytes
