// The fuzzed bytes as the input file the reading layers take, kept in a
// file in memory (/dev/shm where there is one) that each run overwrites.
#pragma once

#include "reading/InputFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace heslovna::fuzzing {

// A folder in memory where there is one: the runs write and sync files,
// and syncing to a disk would cost more than the run itself.
inline std::filesystem::path ScratchFolder()
{
    const std::filesystem::path memory("/dev/shm");
    std::error_code error;
    return std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
}

// The file of this process, removed when it exits (fork mode starts a
// process for every job).
class InputFileName
{
public:
    InputFileName()
    {
        m_path = ScratchFolder() / ("heslovna-fuzz-input-" + std::to_string(getpid()) + ".pdf");
    }
    ~InputFileName()
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    InputFileName(const InputFileName&) = delete;
    InputFileName& operator=(const InputFileName&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline const std::filesystem::path& InputPath()
{
    static const InputFileName name;
    return name.Path();
}

inline InputFile WriteInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    return InputFile(InputPath());
}

} // namespace heslovna::fuzzing
