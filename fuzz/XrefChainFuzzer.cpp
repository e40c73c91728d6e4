// libFuzzer target: the cross-reference chain (tables, streams, /Prev and
// /XRefStm links) read from arbitrary bytes.
#include "FuzzInput.h"
#include "reading/XrefChain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const heslovna::InputFile input = heslovna::fuzzing::WriteInput(data, size);
    static_cast<void>(heslovna::ReadXrefChain(input));
    return 0;
}
