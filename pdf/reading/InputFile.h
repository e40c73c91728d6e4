// The input file, opened once. Everything that reads it (the preflight
// check, the trailer bridge, the object locator, the reconstruction of its
// cross-reference data, the parser and the repairs after decryption) reads
// through this one open file, so the checks and the parse see the same
// file even if another one takes its name meanwhile.
#pragma once

#include "InputView.h"
#include "bytes/CachedFile.h"

#include <filesystem>
#include <istream>
#include <memory>

namespace heslovna {

class InputFile
{
public:
    // Throws std::system_error when the file cannot be opened.
    explicit InputFile(const std::filesystem::path& path);

    // The name it was opened by (for what is made from it, such as the
    // output's permissions).
    const std::filesystem::path& Path() const { return m_path; }
    // The size when it was opened.
    long long Size() const { return m_file->Size(); }
    // Whether it is still the file opened, as it was then (see
    // PositionalFile): what was read of it is then one version of it.
    bool UnchangedSinceOpened() const { return m_file->UnchangedSinceOpened(); }
    // The bytes themselves, for readers that need no stream.
    bytes::CachedFile& Bytes() const { return *m_file; }
    // A new stream of the view (the whole file by default), with a read
    // position of its own; the streams share the open file, which lives as
    // long as any of them.
    std::unique_ptr<std::istream> Open(InputView view = {}) const;

private:
    std::filesystem::path m_path;
    std::shared_ptr<bytes::CachedFile> m_file;
};

} // namespace heslovna
