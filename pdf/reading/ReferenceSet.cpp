#include "ReferenceSet.h"

namespace heslovna {

using namespace PoDoFo;

ReferenceSet::ReferenceSet(size_t denseNumbers) : m_generations(denseNumbers, 0) {}

bool ReferenceSet::Insert(const PdfReference& reference)
{
    const pdf_objnum number = reference.ObjectNumber();
    const uint32_t stored = static_cast<uint32_t>(reference.GenerationNumber()) + 1;
    if (number < m_generations.size() && (m_generations[number] == 0 || m_generations[number] == stored)) {
        if (m_generations[number] == stored)
            return false;
        m_generations[number] = stored;
        ++m_size;
        return true;
    }
    if (!m_others.insert(reference).second)
        return false;
    ++m_size;
    return true;
}

bool ReferenceSet::Contains(const PdfReference& reference) const
{
    const pdf_objnum number = reference.ObjectNumber();
    const uint32_t stored = static_cast<uint32_t>(reference.GenerationNumber()) + 1;
    if (number < m_generations.size() && m_generations[number] == stored)
        return true;
    return m_others.count(reference) > 0;
}

std::vector<PdfReference> ReferenceSet::All() const
{
    std::vector<PdfReference> all;
    all.reserve(m_size);
    for (size_t number = 0; number < m_generations.size(); ++number)
        if (m_generations[number] != 0)
            all.emplace_back(static_cast<pdf_objnum>(number), static_cast<pdf_gennum>(m_generations[number] - 1));
    all.insert(all.end(), m_others.begin(), m_others.end());
    return all;
}

} // namespace heslovna
