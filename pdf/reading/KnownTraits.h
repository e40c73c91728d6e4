// What the walks over a document ask of an object that is not read now,
// known without reading it: a member of an object stream (from its first
// reading) or a stored object read before and let go of unchanged. The
// walks then need not read it again.
#pragma once

#include "PackedObject.h"

#include <podofo/podofo.h>

#include <optional>
#include <vector>

namespace heslovna {

class KnownTraits
{
public:
    // Nothing when `object` is read now or its traits are not known.
    static std::optional<KnownTraits> OfUnread(const PoDoFo::PdfObject* object);

    void AppendReferences(std::vector<PoDoFo::PdfReference>& references) const;
    bool MayBeField() const;
    bool IsLeaf() const;
    bool HasAnnotations() const;
    // Only a member's kids are read from its bytes; nothing otherwise.
    std::optional<std::vector<PoDoFo::PdfReference>> KidReferences() const;

private:
    const PackedObject* m_packed = nullptr;
    const MemberTraits* m_stored = nullptr;
};

} // namespace heslovna
