// One object read straight from the object stream the file's own chain
// puts it in, without the parser: for the encryption dictionary, which
// must be known before the parser can read any stream, and which PoDoFo
// would look for at a file offset equal to its index in the stream.
#pragma once

#include "InputFile.h"
#include "XrefChain.h"

#include <podofo/podofo.h>

#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace heslovna {

// One pair of an object stream's header: a member's number and where it
// starts, after /First.
struct MemberPlace
{
    PoDoFo::pdf_objnum number = 0;
    size_t offset = 0;
};

// The first `count` pairs of the header of decoded object stream data
// whose members start at `headerEnd` (/First); fewer when it ends early.
std::vector<MemberPlace> MemberPlaces(const std::string& data, size_t headerEnd, size_t count);

// An object stream the chain lists as an object of its own, decoded.
struct DecodedObjectStream
{
    std::string data;
    size_t headerEnd = 0; // /First
    size_t count = 0;     // /N
    // The bytes of member `index` of `places` (MemberPlaces of the data).
    std::string_view Member(const std::vector<MemberPlace>& places, size_t index) const;
};

// Nothing when the stream is not there, is not stored in the clear (data
// encrypted does not decode) or is compressed other than by Flate alone.
std::optional<DecodedObjectStream> ReadObjectStream(const InputFile& file, const XrefChain& chain,
                                                    PoDoFo::pdf_objnum number);

// The member `reference` of its object stream as the chain names it (its
// number at its index); nothing when the chain puts it elsewhere, or the
// stream is not there, is not stored in the clear (encrypted data does not
// decode) or does not hold that member at that index.
std::unique_ptr<PoDoFo::PdfObject> ReadObjectStreamMember(const InputFile& file, const XrefChain& chain,
                                                          const PoDoFo::PdfReference& reference);

} // namespace heslovna
