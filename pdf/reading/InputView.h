// What PoDoFo is shown of an input file: optional bytes before it, the file
// from some offset on, and optional bytes after it, read as one stream.
// The file itself is never changed; the extra bytes exist only in memory.
#pragma once

#include <filesystem>
#include <istream>
#include <memory>
#include <string>

namespace heslovna {

struct InputView
{
    long long fileStart = 0; // the file is read from here (junk before "%PDF-" left out)
    std::string prefix;      // read before the file (a header for a file without one)
    std::string suffix;      // read after the file's end (an incremental update)

    long long ToView(long long fileOffset) const
    {
        return static_cast<long long>(prefix.size()) + fileOffset - fileStart;
    }
};

// A stream of the view, owning its buffer. Throws std::system_error when
// the file cannot be opened.
std::unique_ptr<std::istream> OpenInputView(const std::filesystem::path& file, InputView view);

} // namespace heslovna
