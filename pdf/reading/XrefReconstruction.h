// Rebuilds the cross-reference data of a file whose own table is missing or
// wrong, as other readers do: every "N G obj" in the file is a definition,
// the last one that parses wins (as in an incremental update) unless the
// readable part of the file's own table lists another, objects in
// object streams are found through the streams themselves or through
// surviving cross-reference streams, and the trailer is the last one that
// survives (otherwise the catalog and the document information dictionary
// are looked for). The result is an in-memory incremental update: a
// complete table and trailer that PoDoFo reads after the file's bytes, and
// the junk before "%PDF-" left out of what it reads.
#pragma once

#include "InputFile.h"
#include "InputView.h"
#include "ObjectHandover.h"
#include "XrefChain.h"

#include <podofo/podofo.h>

#include <map>
#include <memory>
#include <optional>

namespace heslovna {

struct ReconstructedXref
{
    InputView view;
    // Streams whose declared /Length does not lead to "endstream": the
    // length of their data as found in the file.
    std::map<PoDoFo::PdfReference, PoDoFo::pdf_int64> streamLengths;
    // The encryption dictionary when the trailer held it directly: it is
    // given an object of its own in the update.
    // Whether a trailer named the catalog (otherwise it was looked for, and
    // an encryption dictionary may have been lost with the trailer).
    bool trailerSurvived = false;
    // No trailer survived to name the encryption dictionary; one found in
    // the file is used, so the key it gives is not proven.
    bool encryptionFoundWithoutTrailer = false;
    // The encryption dictionary the new trailer names, when it is known:
    // the trailer's own or the one found without it.
    PoDoFo::PdfReference encryptionReference;
    std::unique_ptr<PoDoFo::PdfObject> encryption;
    // The rebuilt table in the terms of the file's own: each object where
    // it stands in the file or in its object stream (one repaired into the
    // update is left out).
    std::map<PoDoFo::pdf_objnum, XrefEntry> entries;
    // The objects repaired into the update: where each stands in the view.
    std::map<PoDoFo::pdf_objnum, long long> repairedInView;
    // In an encrypted document: the objects the update shows the parser as
    // free, to be listed as stored objects (see ObjectHandover), so that
    // they are read and decrypted by our rules. Offsets in the view.
    std::vector<ObjectHandover::Entry> handedOver;
    // The members of the object streams among them, which the update shows
    // the parser as free too.
    std::vector<ObjectHandover::Member> handedOverMembers;
};

struct ReconstructionOptions
{
    // Leave /Encrypt out of the new trailer (/Encrypt null), so that PoDoFo
    // reads every object as it is stored.
    bool withoutEncryption = false;
    // The entries of the file's own readable cross-reference chain: the
    // definitions they point at are kept.
    const std::map<PoDoFo::pdf_objnum, XrefEntry>* listed = nullptr;
};

// Nothing when no catalog can be found.
std::optional<ReconstructedXref> ReconstructXref(const InputFile& file, ReconstructionOptions options);

} // namespace heslovna
