/*
 * Answers the walks' questions from one of two sources, chosen once in OfUnread: the packed member
 * itself, or the traits a stored object kept from an earlier reading. A value handed out has
 * exactly one of its two pointers set, and each query tests m_packed to pick the source. Both
 * pointers are borrowed, so what they point to must outlive it.
 */
#include "KnownTraits.h"

#include "StoredObject.h"

namespace heslovna {

using namespace PoDoFo;

std::optional<KnownTraits> KnownTraits::OfUnread(const PdfObject* object)
{
    KnownTraits known;
    if (const PackedObject* packed = UnreadPacked(object)) {
        known.m_packed = packed;
        return known;
    }
    const auto* stored = dynamic_cast<const StoredObject*>(object);
    if (!stored || !NotReadYet(stored) || !stored->TraitsWhileUnread())
        return std::nullopt;
    // m_packed stays null on this path, which sends the queries to m_stored.
    known.m_stored = stored->TraitsWhileUnread();
    return known;
}

void KnownTraits::AppendReferences(std::vector<PdfReference>& references) const
{
    if (m_packed)
        m_packed->AppendReferences(references);
    else
        references.insert(references.end(), m_stored->references.begin(), m_stored->references.end());
}

bool KnownTraits::MayBeField() const
{
    return m_packed ? m_packed->MayBeField() : m_stored->mayBeField;
}

bool KnownTraits::IsLeaf() const
{
    return m_packed ? m_packed->IsLeaf() : m_stored->leaf;
}

bool KnownTraits::HasAnnotations() const
{
    return m_packed ? m_packed->HasAnnotations() : m_stored->annotations;
}

std::optional<std::vector<PdfReference>> KnownTraits::KidReferences() const
{
    return m_packed ? m_packed->KidReferences() : std::nullopt;
}

} // namespace heslovna
