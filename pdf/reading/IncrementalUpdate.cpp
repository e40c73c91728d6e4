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

namespace {

// One subsection per run of consecutive numbers, all free.
std::string FreeEntries(const std::vector<pdf_objnum>& freed)
{
    std::string rows;
    for (size_t start = 0; start < freed.size();) {
        size_t end = start + 1;
        while (end < freed.size() && freed[end] == freed[end - 1] + 1)
            ++end;
        rows += std::to_string(freed[start]) + " " + std::to_string(end - start) + "\n";
        for (size_t i = start; i < end; ++i)
            rows += "0000000000 00001 f \n";
        start = end;
    }
    return rows;
}

} // namespace

std::string IncrementalUpdate(long long appendAt, const UpdatedObjects& objects, PdfDictionary trailer,
                              long long previousXref, const std::vector<pdf_objnum>& freed)
{
    std::string update = "\n";
    std::string xref = "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [reference, object] : objects) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010lld %05u n \n", appendAt + static_cast<long long>(update.size()),
                      static_cast<unsigned>(reference.GenerationNumber()));
        xref += std::to_string(reference.ObjectNumber()) + " 1\n" + entry;
        update += std::to_string(reference.ObjectNumber()) + " " + std::to_string(reference.GenerationNumber()) +
                  " obj\n" + Serialized(*object) + "\nendobj\n";
    }
    xref += FreeEntries(freed);
    trailer.AddKey(PdfName("Prev"), static_cast<pdf_int64>(previousXref));
    const long long xrefOffset = appendAt + static_cast<long long>(update.size());
    update += xref + "trailer\n" + Serialized(PdfObject(trailer)) + "\nstartxref\n" + std::to_string(xrefOffset) +
              "\n%%EOF\n";
    return update;
}

size_t TrailerPartLength(const std::string& update)
{
    const size_t xref = update.rfind("xref\n0 1\n");
    return xref == std::string::npos ? update.size() : update.size() - xref;
}

} // namespace heslovna
