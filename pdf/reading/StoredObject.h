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

#include "PackedObject.h"
#include "decryption/ObjectDecryption.h"

#include <podofo/podofo.h>

#include <memory>
#include <optional>

namespace heslovna {

class StoredObject : public PoDoFo::PdfObject
{
public:
    // `valueOffset` is where the value begins, after "N G obj"; without
    // `decryption` the object is read as it is stored.
    // `extentEnd`, when known, is where the next object starts: a /Length
    // that disagrees with "endstream" is looked past only up to there.
    StoredObject(PoDoFo::PdfVecObjects* owner, const PoDoFo::PdfReference& reference,
                 const PoDoFo::PdfRefCountedInputDevice& device, const PoDoFo::PdfRefCountedBuffer& buffer,
                 PoDoFo::pdf_long valueOffset, const ObjectDecryption* decryption = nullptr,
                 PoDoFo::pdf_long extentEnd = -1);

    // How many of the AES strings of its value, as stored, decrypt to valid
    // padding, of how many; a wrong key pads one in 256.
    std::pair<size_t, size_t> PaddedStrings() const;
    // Nothing for an object of a document without encryption.
    const ObjectDecryption* Decryption() const { return m_decryption; }
    // Whether its value is decrypted as it is read: the document is
    // encrypted and it is not a cross-reference stream (known once read).
    bool Decrypted() const { return m_decryption && !m_asStored; }
    // Known once the value has been read: "stream" followed it.
    bool HasStreamData() const { return m_hasStream; }

    // Known once the stream data has been read: its AES data was damaged
    // and is carried through as far as it decrypts.
    bool StreamDamaged() const { return m_streamDamaged; }
    // The value as the file stores it, not decrypted.
    PoDoFo::PdfVariant ValueAsStored() const;
    // The first `length` bytes of the stream data as stored.
    std::string StoredStreamStart(size_t length) const;
    // The whole stream data as stored (not decrypted).
    std::string StoredStreamData() const;

    // Forgets the value and the stream data; both are read again when
    // next needed. A changed object is kept unless `evenIfChanged`; one let
    // go of unchanged keeps the traits the walks ask of it.
    void Release(bool evenIfChanged);
    // Known while it is not read, when it was let go of unchanged.
    const MemberTraits* TraitsWhileUnread() const { return m_traits ? &*m_traits : nullptr; }

    // Replaces, in place (the list's order is kept), each parser object
    // not read yet and each whose stream data is not read yet (PoDoFo
    // reads /Length bytes whatever they are: a negative count on and on, a
    // short one cuts the content; the stored object reads up to the data's
    // own end). With `decryption` every parser object is replaced: PoDoFo
    // decrypted what it read with its own handler, by one method for all.
    static void ReplaceParserObjects(PoDoFo::PdfVecObjects& objects, const ObjectDecryption* decryption);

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
    // Decides, before its own /Crypt filter is taken away, how the data
    // of the stream just read is decrypted.
    void ChooseStreamMethod();
    // Where the stream data begins, past the end of line after "stream".
    std::streamoff DataStart() const;
    // How many bytes of data follow it, never past the input's end.
    PoDoFo::pdf_long StoredDataLength(std::streamoff data) const;
    void ReadStream();

    PoDoFo::PdfRefCountedInputDevice m_device;
    PoDoFo::PdfRefCountedBuffer m_buffer;
    PoDoFo::pdf_long m_valueOffset;
    PoDoFo::pdf_long m_extentEnd;
    const ObjectDecryption* m_decryption;
    PoDoFo::pdf_long m_streamOffset = 0;
    bool m_hasStream = false;
    // Read without decryption: a cross-reference stream.
    bool m_asStored = false;
    // Nothing: the data is stored in the clear.
    std::optional<CryptMethod> m_streamMethod;
    bool m_streamDamaged = false;
    std::optional<MemberTraits> m_traits;
};

// Whether `object` is read from the input on demand and is not read now.
bool NotReadYet(const PoDoFo::PdfObject* object);

// Lets go of what was read of an object read on demand (of either kind);
// nothing for an object held in memory.
void ReleaseRead(PoDoFo::PdfObject& object, bool evenIfChanged);

} // namespace heslovna
