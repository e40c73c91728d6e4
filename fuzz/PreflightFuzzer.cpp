// libFuzzer target: the check made before PoDoFo's parser sees a file
// (nesting, encryption dictionaries, object and cross-reference streams
// decoded under the budget).
#include "FuzzInput.h"
#include "reading/PreflightCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const heslovna::InputFile input = heslovna::fuzzing::WriteInput(data, size);
    static_cast<void>(heslovna::CheckBeforeParsing(input));
    return 0;
}
