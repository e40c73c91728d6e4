// What PoDoFo is shown of an input file: optional bytes before it, the file
// from some offset on, and optional bytes after it, read as one stream.
// The file itself is never changed; the extra bytes exist only in memory.
#pragma once

#include <map>
#include <string>

#include <podofo/podofo.h>

namespace heslovna {

struct InputView
{
    long long fileStart = 0; // the file is read from here (junk before "%PDF-" left out)
    std::string prefix;      // read before the file (a header for a file without one)
    std::string suffix;      // read after the file's end (an incremental update)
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
