// What the writer put where in a copy: enough to check the file it wrote
// without parsing it again as a whole.
#pragma once

#include "security/StandardEncryption.h"

#include <podofo/podofo.h>

#include <map>
#include <optional>
#include <string>

namespace heslovna {

struct WrittenObject
{
    PoDoFo::pdf_uint64 offset = 0;
    PoDoFo::pdf_gennum generation = 0;
    // Set for an object written inside an object stream: the stream's
    // number and the object's place in it (offset and generation are 0).
    PoDoFo::pdf_objnum stream = 0;
    unsigned index = 0;
};

struct WrittenLayout
{
    std::map<PoDoFo::pdf_objnum, WrittenObject> objects;
    PoDoFo::pdf_uint64 tableOffset = 0; // of the cross-reference table
    PoDoFo::pdf_objnum size = 0;        // entries in the table
    // The table is a cross-reference stream, the last number's object, with
    // its rows compressed here in the file (the trailer is its dictionary).
    bool tableIsStream = false;
    PoDoFo::pdf_uint64 tableDataOffset = 0;
    size_t tableDataLength = 0;
    std::optional<PoDoFo::PdfReference> root;
    std::optional<PoDoFo::PdfReference> info;
    std::string firstId;
    std::string secondId;
    // For an encrypted copy: its dictionary and what the handler generated.
    std::optional<PoDoFo::PdfReference> encryption;
    std::optional<standard_security::HandlerKeys> keys;
};

} // namespace heslovna
