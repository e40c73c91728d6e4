#include "LoadedObjectLimit.h"

namespace heslovna {

using namespace PoDoFo;

namespace {

// PoDoFo keeps whether an object was read to itself; a member pointer
// formed in a derived class may name it.
struct LoadState : PdfVariant
{
    static bool Done(const PdfVariant& variant) { return (variant.*(&LoadState::DelayedLoadDone))(); }
};

} // namespace

bool LoadedObjectLimit::NotLoaded(const PdfObject* object)
{
    const auto* parsed = dynamic_cast<const PdfParserObject*>(object);
    return parsed && parsed->IsLoadOnDemand() && !LoadState::Done(*parsed);
}

void LoadedObjectLimit::Loaded(PdfObject* object)
{
    auto* parsed = dynamic_cast<PdfParserObject*>(object);
    if (!parsed)
        return;
    m_loaded.push_back(parsed);
    if (m_loaded.size() > kKept) {
        // Unchanged objects only: a change would be lost.
        m_loaded.front()->FreeObjectMemory(false);
        m_loaded.pop_front();
    }
}

} // namespace heslovna
