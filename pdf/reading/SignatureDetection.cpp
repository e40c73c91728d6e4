#include "SignatureDetection.h"

#include "DocumentInspection.h"

#include <set>

namespace heslovna {

using namespace PoDoFo;

namespace {

// Field trees are shallow; the bound only stops hostile nesting.
constexpr int kMaxFieldDepth = 64;

const PdfObject* Entry(PdfVecObjects& objects, const PdfObject* dictionary, const char* key)
{
    if (!dictionary || !dictionary->IsDictionary())
        return nullptr;
    return Resolve(objects, dictionary->GetDictionary().GetKey(PdfName(key)));
}

bool IsSignatureType(const PdfObject* type)
{
    return type && type->IsName() && type->GetName() == PdfName("Sig");
}

struct FieldWalk
{
    PdfVecObjects& objects;
    std::set<PdfReference> visited;

    bool AnySigned(const PdfObject* fields, const PdfObject* inheritedType, int depth)
    {
        if (!fields || !fields->IsArray() || depth > kMaxFieldDepth)
            return false;
        for (const PdfObject& item : fields->GetArray()) {
            if (item.IsReference() && !visited.insert(item.GetReference()).second)
                continue; // each field once, whatever loops the file contains
            const PdfObject* field = Resolve(objects, &item);
            if (!field || !field->IsDictionary())
                continue;
            const PdfObject* ownType = Entry(objects, field, "FT");
            const PdfObject* type = ownType ? ownType : inheritedType;
            const PdfObject* value = Entry(objects, field, "V");
            if (IsSignatureType(type) && value && !value->IsNull())
                return true;
            if (AnySigned(Entry(objects, field, "Kids"), type, depth + 1))
                return true;
        }
        return false;
    }
};

} // namespace

bool HasSignedField(PdfVecObjects& objects, const PdfObject& trailer)
{
    const PdfObject* form = Entry(objects, Entry(objects, &trailer, "Root"), "AcroForm");
    FieldWalk walk{objects, {}};
    return walk.AnySigned(Entry(objects, form, "Fields"), nullptr, 0);
}

} // namespace heslovna
