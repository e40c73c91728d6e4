/*
 * Builds the text of a PDF incremental update: each object's body is appended in turn while its
 * byte offset goes into a cross-reference entry, and the trailer and startxref follow. Offsets
 * count from `appendAt`, so the bytes must stand exactly there.
 */
#include "IncrementalUpdate.h"

#include <cstdio>

namespace heslovna {

using namespace PoDoFo;

std::string Serialized(const PdfObject& object)
{
    std::string text;
    object.ToString(text, ePdfWriteMode_Compact);
    return text;
}

std::string IncrementalUpdate(long long appendAt, const UpdatedObjects& objects, PdfDictionary trailer,
                              long long previousXref)
{
    std::string update = "\n";
    std::string xref = "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [reference, object] : objects) {
        char entry[32];
        // Taken before the body is added, so it is where the object starts: with `appendAt` 1000
        // the first is at 1001, after the line break.
        std::snprintf(entry, sizeof entry, "%010lld %05u n \n", appendAt + static_cast<long long>(update.size()),
                      static_cast<unsigned>(reference.GenerationNumber()));
        xref += std::to_string(reference.ObjectNumber()) + " 1\n" + entry;
        update += std::to_string(reference.ObjectNumber()) + " " + std::to_string(reference.GenerationNumber()) +
                  " obj\n" + Serialized(*object) + "\nendobj\n";
    }
    trailer.AddKey(PdfName("Prev"), static_cast<pdf_int64>(previousXref));
    const long long xrefOffset = appendAt + static_cast<long long>(update.size());
    update += xref + "trailer\n" + Serialized(PdfObject(trailer)) + "\nstartxref\n" + std::to_string(xrefOffset) +
              "\n%%EOF\n";
    return update;
}

size_t TrailerPartLength(const std::string& update)
{
    // Searched from the end, since an object's body could hold the same text.
    const size_t xref = update.rfind("xref\n0 1\n");
    return xref == std::string::npos ? update.size() : update.size() - xref;
}

} // namespace heslovna
