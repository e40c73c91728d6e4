#include "LoadedObjectLimit.h"

#include "StoredObject.h"

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr int kMaxDepth = 64;

// The values `value` holds, itself included (a value nested deeper than
// any document needs counts as one).
size_t ValuesIn(const PdfObject& value, int depth = 0)
{
    size_t values = 1;
    if (depth == kMaxDepth)
        return values;
    if (value.IsDictionary()) {
        for (const auto& entry : value.GetDictionary().GetKeys())
            values += ValuesIn(*entry.second, depth + 1);
    } else if (value.IsArray()) {
        for (const PdfObject& element : value.GetArray())
            values += ValuesIn(element, depth + 1);
    }
    return values;
}

} // namespace

void LoadedObjectLimit::Loaded(const PdfObject& object)
{
    ++m_reads;
    const size_t values = ValuesIn(object);
    if (m_values + values <= kValuesKept) {
        m_values += values;
        return;
    }
    // Beyond the budget: read again when next needed.
    ReleaseRead(const_cast<PdfObject&>(object), false);
}

} // namespace heslovna
