// What SafeOutputFile needs from the operating system, implemented once per
// platform (SafeOutputFile_posix.cpp, SafeOutputFile_windows.cpp).
#pragma once

#include "SafeOutputFile.h"

#include <cstddef>
#include <filesystem>
#include <memory>

namespace heslovna {

class PlatformOutputFile
{
public:
    // Creates the unfinished file beside the target, readable and writable
    // by the owner only; throws std::system_error.
    explicit PlatformOutputFile(const OutputFileRequest& request);
    // Removes the file unless it was put in place.
    ~PlatformOutputFile();
    PlatformOutputFile(const PlatformOutputFile&) = delete;
    PlatformOutputFile& operator=(const PlatformOutputFile&) = delete;

    // Bytes written, or -1 with errno set.
    long long Write(const char* data, std::size_t length);
    // The new position, or -1 with errno set.
    long long Seek(long long offset);
    // Flushes the data to disk; throws std::system_error.
    void FlushToDisk();
    // Whether the content can be read back while another thread flushes it
    // (otherwise the flush prepares the read-back and must come first).
    static bool ReadableWhileFlushing();
    // A path through which the finished content can be read.
    std::filesystem::path ReadBackPath() const;
    // Gives the file its final permissions and name and makes the name
    // durable; throws std::system_error (std::errc::file_exists when
    // replacing was not agreed and a file is in the way).
    void PutInPlace();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

namespace safe_output_testing {
// Makes the POSIX half use a named temporary file as it does where the
// file system has no unnamed ones.
void DisableLinuxTemporaryFiles(bool disabled);
} // namespace safe_output_testing

} // namespace heslovna
