// Whether decoded bytes read as what they should be: a page's content
// stream as operators and operands, a document information string as text.
// A wrong key, or a document read as plain that is still encrypted, gives
// noise that fails both; damage that cuts content short does not.
#pragma once

#include <podofo/podofo.h>

#include <string_view>

namespace heslovna {

// Every operator up to the first damage is one a content stream may hold,
// and the stream is empty or holds at least one of them.
bool ReadsAsContent(std::string_view decoded);

// Text in PDFDocEncoding (or UTF-8 converted from UTF-16): no control
// characters other than white space.
bool ReadsAsText(std::string_view bytes);

// Whether the document information reads as text: noise spoils every
// string, damage one of them.
bool InfoReadsAsText(PoDoFo::PdfVecObjects& objects, const PoDoFo::PdfObject& trailer);

// For a document whose pages have no content to judge the key by: whether
// its strings (annotations, form values, outlines, the names of embedded
// files) read as text, a quarter of them with room for damage and binary
// values. False when it has none: nothing then shows the key is right.
bool StringsReadAsText(PoDoFo::PdfVecObjects& objects);

} // namespace heslovna
