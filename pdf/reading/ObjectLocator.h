#pragma once

#include "InputFile.h"
#include "InputView.h"
#include "XrefChain.h"
#include "bytes/ObjectSyntax.h"

#include <podofo/podofo.h>

#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace heslovna {

// Parses, without decryption, what stands at `offset` in `file`: with
// `bareValue` a single value (as after the "trailer" keyword), otherwise an
// indirect object "N G obj … endobj" with its stream data. `owner` resolves
// an indirect /Length. Throws PoDoFo::PdfError when nothing can be parsed.
// The object reads from `file`, which must outlive it.
std::unique_ptr<PoDoFo::PdfParserObject> ParseObjectAt(std::istream& file, PoDoFo::PdfVecObjects& owner,
                                                       PoDoFo::pdf_long offset, bool bareValue);

// Where the parser reads object `number`: at the file offset its chain
// entry gives (under that generation), or, for one the rebuilt table
// `repaired` into its update, at its offset in the view (under whatever
// generation). Nothing for an object in an object stream or not there.
struct ObjectPlace
{
    bool inView = false;
    long long offset = 0;
    std::optional<PoDoFo::pdf_gennum> generation;
};
std::optional<ObjectPlace> WhereTheParserReads(const XrefChain& chain, PoDoFo::pdf_objnum number,
                                               const RepairedObjects& repaired);

// Reads values straight from a PDF file, without decryption, each parse
// kept to the bytes before the next "N G obj" header: a string or a
// dictionary left open cannot make a parse run on through the rest of the
// file. A value that needs more (an object whose own bytes hold a header,
// inside a string or a comment) gets windows twice as long in turn, out of
// a reading budget a few times the file's size, so all parses together
// stay linear in it.
class BoundedValueReader
{
public:
    explicit BoundedValueReader(const InputFile& file);

    struct Value
    {
        enum class Kind
        {
            Parsed,
            Unparseable, // PoDoFo would fail on these bytes too
            Undecided,   // it runs on beyond what the budget allows
        } kind = Kind::Unparseable;
        std::unique_ptr<PoDoFo::PdfObject> object; // when parsed
    };

    // The value starting at `offset` (as after "obj" or a key).
    Value ReadAt(long long offset);

    // Every definition of each of `wanted`, in file order: the value after
    // each "N G obj" header of that number.
    std::map<PoDoFo::PdfReference, std::vector<Value>> Definitions(const std::set<PoDoFo::PdfReference>& wanted);

private:
    long long NextHeaderFrom(long long offset) const;
    Value Parse(long long from, long long to);

    const InputFile& m_file;
    std::vector<bytes::ObjectHeader> m_headers;
    long long m_budget;
};

// The last of `definitions` that is a dictionary with the given key (taken
// out of the list); nothing when there is none.
std::unique_ptr<PoDoFo::PdfObject> TakeLastDictionaryWithKey(std::vector<BoundedValueReader::Value>& definitions,
                                                             const char* key);

} // namespace heslovna
