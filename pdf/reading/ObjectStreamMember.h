// Objects read straight from the object streams the file's own chain puts
// them in, without the parser: the encryption dictionary, which must be
// known before the parser can read any stream (and which PoDoFo would look
// for at a file offset equal to its index in the stream), and the members
// of handed-over object streams.
#pragma once

#include "InputFile.h"
#include "InputView.h"
#include "ObjectHandover.h"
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
// One the rebuilt table `repaired` is read from the view.
std::optional<DecodedObjectStream> ReadObjectStream(const InputFile& file, const XrefChain& chain,
                                                    PoDoFo::pdf_objnum number, RepairedObjects repaired = {});

// The member `reference` of its object stream as the chain names it (its
// number at its index); nothing when the chain puts it elsewhere, or the
// stream is not there, is not stored in the clear (encrypted data does not
// decode) or does not hold that member at that index.
std::unique_ptr<PoDoFo::PdfObject> ReadObjectStreamMember(const InputFile& file, const XrefChain& chain,
                                                          const PoDoFo::PdfReference& reference);

// Reads into `read`, in number order, the `members` of the object streams
// in `objects`, whose data is read (and decrypted) as any stream's and
// decoded within the decode budget of an input of `inputSize` bytes. Each
// member is parsed by the format's rules; one the stream does not hold at
// its index is left out (a reference to it then reads as lost), one that
// does not parse makes the stream damaged.
MemberReading ReadObjectStreamMembers(const PoDoFo::PdfVecObjects& objects,
                                      const std::vector<ObjectHandover::Member>& members, long long inputSize,
                                      std::vector<std::unique_ptr<PoDoFo::PdfObject>>& read);

} // namespace heslovna
