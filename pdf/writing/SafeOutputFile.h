// A new file that appears under its final name only when it is complete.
//
// Data goes to a file in the target's folder that has no name yet (or a
// short temporary one where the system cannot do without), created for the
// owner only; every write and the final flush to disk are checked. Commit()
// gives it the permission bits of the file it was made from and puts it in
// place in one step, so an existing target is either replaced whole or left
// exactly as it was, and then makes the new name durable. Without a commit
// nothing is left behind.
#pragma once

#include "ByteTally.h"

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <ostream>

namespace heslovna {

struct OutputFileRequest
{
    std::filesystem::path target;
    // The file the output is made from: the output is never more open than it.
    std::filesystem::path permissionsFrom;
    // False: a file that exists at the target when the output is put in
    // place is kept, and Commit() fails with std::errc::file_exists.
    bool replaceExisting = false;
};

class PlatformOutputFile;

class SafeOutputFile
{
public:
    // Throws std::system_error when the file cannot be created.
    explicit SafeOutputFile(const OutputFileRequest& request);
    ~SafeOutputFile();
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    std::ostream& Stream();

    // Hands everything to the system and starts flushing it to disk;
    // throws std::system_error on any error seen since the file was
    // created. Commit() waits for the flush and throws what it failed with.
    void Finish();
    // Throws the std::system_error of the first failed write, if any: the
    // real cause when the writer gives up on its own.
    void RaiseWriteError() const;
    // The bytes handed to the system, in order; nothing when the writer
    // went back to change some.
    std::optional<ByteTally> Written() const;
    // Where the finished content can be read back before it is committed.
    std::filesystem::path ReadBackPath() const;
    // Puts the finished file in place; throws std::system_error.
    void Commit();

private:
    class Buffer;
    std::unique_ptr<PlatformOutputFile> m_file;
    std::unique_ptr<Buffer> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
    // Last, so that it is waited for before the file goes.
    std::future<void> m_flushed;
};

} // namespace heslovna
