// The check every input passes before PoDoFo's parser sees it: the scan
// (PreflightScan.h) finds no nesting too deep, and every encryption
// dictionary the file defines has the entries PoDoFo reads unchecked. The
// dictionaries read for that are kept, because PoDoFo keeps none and the
// repairs after decryption need their settings.
#pragma once

#include "InputFile.h"

#include <podofo/podofo.h>

#include <map>
#include <memory>

namespace heslovna {

struct PreflightResult
{
    enum class Refusal
    {
        None,
        TooDeep,            // nested deeper than PoDoFo's recursion can take
        UnsafeEncryption,   // an encryption dictionary PoDoFo would read past
        Undecided,          // an encryption dictionary whose end cannot be found cheaply
        DecodedTooLarge,    // an object stream decodes to more than the input can justify
    };
    // False when the file should not reach PoDoFo's parser.
    bool safe = false;
    Refusal refusal = Refusal::None;
    // For every object /Encrypt names: its last definition in the file that
    // is a dictionary with /Filter.
    std::map<PoDoFo::PdfReference, std::unique_ptr<PoDoFo::PdfObject>> encryptionDictionaries;
};

PreflightResult CheckBeforeParsing(const InputFile& file);

// Whether PoDoFo can build its handler from this encryption dictionary
// without reading entries it does not check for.
bool EncryptionDictionaryIsSafe(const PoDoFo::PdfObject& dictionary);

} // namespace heslovna
