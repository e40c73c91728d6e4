// Whether an object read on demand holds its value now. PoDoFo keeps that
// to itself; a member pointer formed in a derived class may name it.
#pragma once

#include <podofo/podofo.h>

namespace heslovna {

struct LoadState : PoDoFo::PdfVariant
{
    static bool Done(const PoDoFo::PdfVariant& variant) { return (variant.*(&LoadState::DelayedLoadDone))(); }
};

} // namespace heslovna
