// libFuzzer target: the content check on decoded data, and the filter
// chains that decode it under the budget. The first byte chooses up to
// four filters; the rest is the stored data.
#include "reading/ContentCheck.h"
#include "reading/bytes/FilterChain.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kFilters[] = {"FlateDecode", "ASCIIHexDecode", "ASCII85Decode", "LZWDecode"};
    std::vector<std::string> filters;
    for (unsigned choice = data[0]; choice != 0 && filters.size() < 4; choice >>= 2)
        filters.push_back(kFilters[choice & 3]);
    const std::string_view stored(reinterpret_cast<const char*>(data + 1), size - 1);
    heslovna::bytes::InflateBudget budget(1 << 20, 4 << 20);
    const heslovna::bytes::DecodedChain decoded = heslovna::bytes::DecodeChain(stored, filters, budget);
    if (decoded.data.size() > (4u << 20))
        std::abort(); // the budget did not hold
    static_cast<void>(heslovna::ReadsAsContent(decoded.data));
    static_cast<void>(heslovna::ReadsAsText(stored));
    return 0;
}
