// An incremental update that exists only in memory: bytes PoDoFo reads
// after the file's own (never written to the file) holding objects that
// replace or add to the file's, one cross-reference section for them and a
// trailer that points back to the file's newest section.
#pragma once

#include <podofo/podofo.h>

#include <string>
#include <utility>
#include <vector>

namespace heslovna {

using UpdatedObjects = std::vector<std::pair<PoDoFo::PdfReference, const PoDoFo::PdfObject*>>;

// `appendAt`: where the bytes will stand in what PoDoFo reads; `trailer`:
// the entries of the new trailer (/Prev is added).
std::string IncrementalUpdate(long long appendAt, const UpdatedObjects& objects, PoDoFo::PdfDictionary trailer,
                              long long previousXref);

// The part of an update PoDoFo must find in the last 512 bytes it reads.
size_t TrailerPartLength(const std::string& update);

std::string Serialized(const PoDoFo::PdfObject& object);

} // namespace heslovna
