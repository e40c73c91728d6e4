// What PoDoFo is shown of an input file: optional bytes before it, the file
// from some offset on, and optional bytes after it, read as one stream.
// The file itself is never changed; the extra bytes exist only in memory.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <podofo/podofo.h>

namespace heslovna {

// Bytes written once and then only read, shared by every copy of a view:
// each stream over the input holds its view, and an update that marks
// 200 000 objects free takes 4 MB.
class SharedBytes
{
public:
    SharedBytes() = default;
    SharedBytes(std::string bytes) : m_bytes(std::make_shared<const std::string>(std::move(bytes))) {}
    SharedBytes(const char* bytes) : SharedBytes(std::string(bytes)) {}

    bool empty() const { return size() == 0; }
    size_t size() const { return m_bytes ? m_bytes->size() : 0; }
    const char* data() const { return m_bytes ? m_bytes->data() : ""; }
    std::string_view View() const { return std::string_view(data(), size()); }

private:
    std::shared_ptr<const std::string> m_bytes;
};

struct InputView
{
    long long fileStart = 0; // the file is read from here (junk before "%PDF-" left out)
    std::string prefix;      // read before the file (a header for a file without one)
    SharedBytes suffix;      // read after the file's end (an incremental update)
    long long fileEnd = -1;  // the file is read up to here (to its end when negative)

    long long ToView(long long fileOffset) const
    {
        return static_cast<long long>(prefix.size()) + fileOffset - fileStart;
    }
};

// Objects a rebuilt table repaired into its in-memory update are not in
// its chain: the parser reads them from the view, where each stands at its
// offset. None for the file's own chain.
struct RepairedObjects
{
    const InputView* view = nullptr;
    const std::map<PoDoFo::pdf_objnum, long long>* offsets = nullptr;
};

} // namespace heslovna
