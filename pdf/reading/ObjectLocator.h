#pragma once

#include "InputFile.h"

#include <podofo/podofo.h>

#include <memory>
#include <optional>

#include <istream>
#include <vector>

namespace heslovna {

// Parses, without decryption, what stands at `offset` in `file`: with
// `bareValue` a single value (as after the "trailer" keyword), otherwise an
// indirect object "N G obj … endobj" with its stream data. `owner` resolves
// an indirect /Length. Throws PoDoFo::PdfError when nothing can be parsed.
// The object reads from `file`, which must outlive it.
std::unique_ptr<PoDoFo::PdfParserObject> ParseObjectAt(std::istream& file, PoDoFo::PdfVecObjects& owner,
                                                       PoDoFo::pdf_long offset, bool bareValue);

// Reads an indirect object straight from a PDF file, without decryption.
// PoDoFo keeps no copy of the encryption dictionary once it has built its
// handler from it, so this is how the dictionary's settings are learnt.
//
// Every definition ("N G obj") found by scanning the file, in file order;
// those that cannot be parsed are left out. A file may define the same
// number more than once (incremental updates, linearization, damage).
std::vector<std::unique_ptr<PoDoFo::PdfObject>> ReadObjectDefinitions(const InputFile& file,
                                                                      const PoDoFo::PdfReference& reference);

// The last of `definitions` that is a dictionary with the given key (taken
// out of the list); nothing when there is none.
std::unique_ptr<PoDoFo::PdfObject> TakeLastDictionaryWithKey(std::vector<std::unique_ptr<PoDoFo::PdfObject>>& definitions,
                                                             const char* key);

} // namespace heslovna
