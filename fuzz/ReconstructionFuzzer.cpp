// libFuzzer target: the cross-reference data rebuilt from arbitrary bytes,
// with and without the file's own chain to keep, with and without the
// encryption left out (the first byte chooses).
#include "FuzzInput.h"
#include "reading/XrefChain.h"
#include "reading/XrefReconstruction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const heslovna::InputFile input = heslovna::fuzzing::WriteInput(data, size);
    heslovna::ReconstructionOptions options;
    options.withoutEncryption = size > 0 && (data[0] & 1);
    const std::optional<heslovna::XrefChain> chain =
        size > 0 && (data[0] & 2) ? heslovna::ReadXrefChain(input) : std::nullopt;
    options.listed = chain ? &chain->entries : nullptr;
    static_cast<void>(heslovna::ReconstructXref(input, options));
    return 0;
}
