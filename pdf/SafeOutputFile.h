// A new file that appears under its final name only when it is complete.
//
// Data goes to a temporary file in the target's folder; every write and the
// final flush to disk are checked. Commit() renames it over the target in
// one step, so an existing target is either replaced whole or left exactly
// as it was. Without a commit the temporary file is removed.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>

class SafeOutputFile
{
public:
    // Throws std::system_error when the temporary file cannot be created.
    explicit SafeOutputFile(const std::filesystem::path& target);
    ~SafeOutputFile();
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    std::ostream& Stream();
    const std::filesystem::path& TemporaryPath() const { return m_temporary; }

    // Flushes everything to disk and closes the file; throws
    // std::system_error on any error seen since the file was created.
    void Finish();
    // Renames the finished file over the target; throws std::system_error.
    void Commit();

private:
    class Buffer;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::unique_ptr<Buffer> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
    bool m_committed = false;
};
