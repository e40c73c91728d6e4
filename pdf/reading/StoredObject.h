// An object read from the input each time it is needed and forgotten
// again once written; in an encrypted document, decrypted as it is read.
//
// PoDoFo lists every object of the table as a parser object that carries
// its own tokenizer (over a kilobyte each, with its empty token queue),
// whether the object is ever read or not; a file of 24 000 objects takes
// 26 MB before anything is read. A stored object keeps only where its
// value begins (and where its stream data does, once read) and borrows a
// tokenizer for each read, as the parser object it replaces would read it.
#pragma once

#include "decryption/StringDecryption.h"

#include <podofo/podofo.h>

#include <memory>
#include <optional>

namespace heslovna {

class StoredObject;

// Applied to each value of an encrypted document as it is read, once the
// document's repairs after decryption are known.
class StoredValueRepair
{
public:
    virtual ~StoredValueRepair() = default;
    virtual void Repair(StoredObject& object) const = 0;
};

// How the stored objects of an encrypted document are decrypted: stream
// data with the parser's own handler, as its parser objects are; strings
// by the method of the filter declared for strings, by us (PoDoFo would
// use the streams' method, keep AES-256 padding, and drop the whole
// object for one string that does not decrypt). One for all of them,
// owned by the document, which lets go of its objects first.
struct StoredDecryption
{
    // Without `strings` the strings are stored in the clear.
    StoredDecryption(PoDoFo::PdfEncrypt& handler, std::optional<CryptMethod> strings)
        : handler(handler)
    {
        if (strings)
            this->strings = std::make_unique<const StringDecryption>(handler, *strings);
    }
    PoDoFo::PdfEncrypt& handler;
    std::unique_ptr<const StringDecryption> strings;
    std::unique_ptr<const StoredValueRepair> repair;
};

class StoredObject : public PoDoFo::PdfObject
{
public:
    // `valueOffset` is where the value begins, after "N G obj"; without
    // `decryption` the object is read as it is stored.
    // `extentEnd`, when known, is where the next object starts: a /Length
    // that disagrees with "endstream" is looked past only up to there.
    StoredObject(PoDoFo::PdfVecObjects* owner, const PoDoFo::PdfReference& reference,
                 const PoDoFo::PdfRefCountedInputDevice& device, const PoDoFo::PdfRefCountedBuffer& buffer,
                 PoDoFo::pdf_long valueOffset, StoredDecryption* decryption = nullptr,
                 PoDoFo::pdf_long extentEnd = -1);

    // How many of the AES strings of its value, as stored, decrypt to valid
    // padding, of how many; a wrong key pads one in 256.
    std::pair<size_t, size_t> PaddedStrings() const;
    // Nothing for an object of a document without encryption.
    StoredDecryption* Decryption() const { return m_decryption; }
    // Whether its value is decrypted as it is read: the document is
    // encrypted and it is not a cross-reference stream (known once read).
    bool Decrypted() const { return m_decryption && !m_asStored; }
    // Known once the value has been read: "stream" followed it.
    bool HasStreamData() const { return m_hasStream; }

    // Applies `repair` to the value read already, as if it were read again
    // (a value unchanged since it was read still counts as unchanged).
    void RepairRead(const StoredValueRepair& repair);

    // For repairs: the value as the file stores it, not decrypted.
    PoDoFo::PdfVariant ValueAsStored() const;
    // For repairs: the value becomes the value as stored, its strings
    // decrypted; a stream read already keeps its data and /Length.
    void UseValueAsStored();
    // For repairs: the first `length` bytes of the stream data as stored.
    std::string StoredStreamStart(size_t length) const;
    // For repairs: the stream data is taken as stored from now on.
    void UseStreamAsStored();

    // Forgets the value and the stream data; both are read again when
    // next needed. A changed object is kept unless `evenIfChanged`.
    void Release(bool evenIfChanged);

    // Replaces each parser object not read yet by a stored object, in place
    // (the list's order is kept). Only for a document read without a
    // security handler.
    static void ReplaceUnread(PoDoFo::PdfVecObjects& objects);
    // Replaces each parser object read already whose stream data is not
    // read yet: PoDoFo reads /Length bytes whatever they are (a negative
    // count on and on, a short one cuts the content), the stored object
    // reads up to the data's own end.
    static void ReplaceWhereStreamNotRead(PoDoFo::PdfVecObjects& objects, StoredDecryption* decryption);

protected:
    void DelayedLoadImpl() override;
    void DelayedStreamLoadImpl() override;

private:
    // Where its stream data starts when "stream" follows the value.
    // Without `strings` as it is stored.
    std::optional<PoDoFo::pdf_long> ReadValue(PoDoFo::PdfVariant& value, const StringDecryption* strings) const;
    // Puts the strings of the value just read as the format reads them (see
    // StringRelexing.h) in place of the tokenizer's reading.
    void RelexStrings(PoDoFo::PdfVariant& value, const StringDecryption* strings) const;
    // What its strings are decrypted with; nothing when they are not.
    const StringDecryption* Strings() const;
    PoDoFo::PdfEncrypt* StreamEncryption();
    // Where the stream data begins, past the end of line after "stream".
    std::streamoff DataStart() const;
    void ReadStream();

    PoDoFo::PdfRefCountedInputDevice m_device;
    PoDoFo::PdfRefCountedBuffer m_buffer;
    PoDoFo::pdf_long m_valueOffset;
    PoDoFo::pdf_long m_extentEnd;
    StoredDecryption* m_decryption;
    PoDoFo::pdf_long m_streamOffset = 0;
    bool m_hasStream = false;
    // Read without decryption: a cross-reference stream, or a value the
    // repairs take as stored.
    bool m_asStored = false;
    bool m_streamAsStored = false;
};

// Whether `object` is read from the input on demand and is not read now.
bool NotReadYet(const PoDoFo::PdfObject* object);

// Lets go of what was read of an object read on demand (of either kind);
// nothing for an object held in memory.
void ReleaseRead(PoDoFo::PdfObject& object, bool evenIfChanged);

} // namespace heslovna
