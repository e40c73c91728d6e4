// One PDF file opened read-only and parsed by PoDoFo with on-demand loading.
#pragma once

#include "InputFile.h"
#include "DocumentInspection.h"
#include "InputView.h"
#include "LoadedObjectLimit.h"
#include "ObjectHandover.h"
#include "StoredObject.h"
#include "XrefChain.h"
#include "decryption/DecryptedDocument.h"

#include <podofo/podofo.h>

#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace heslovna {

class PdfInput final : public DecryptedDocument
{
public:
    enum class Recovery
    {
        Off,     // read the file as its own cross-reference data describes it
        Allowed, // rebuild that data when it is missing or wrong
    };

    // Opens the file; throws std::system_error when it is not a readable
    // regular file (a directory or a FIFO would block or mislead the parser).
    explicit PdfInput(const std::filesystem::path& path, Recovery recovery = Recovery::Off);
    PdfInput(const PdfInput&) = delete;
    PdfInput& operator=(const PdfInput&) = delete;
    ~PdfInput();

    enum class ReadResult
    {
        Read,
        PasswordNeeded, // from SetPassword(): the password does not open it
        Unsupported,    // an encryption PoDoFo cannot undo
        Unreadable,     // damaged beyond recovery, or not a PDF document
    };

    // Reads the document (its cross-reference data rebuilt when recovery is
    // allowed and that does better); PasswordNeeded when it is protected.
    ReadResult Parse();
    // After Parse() asked for a password.
    ReadResult SetPassword(const std::string& password);

    const std::filesystem::path& Path() const { return m_input->Path(); }
    // The one open file every reader of this input reads.
    const InputFile& File() const { return *m_input; }
    PoDoFo::PdfVecObjects& Objects() override { return *m_objects; }
    PoDoFo::PdfParser& Parser() { return *m_parser; }
    // The one limit the walks over the document's objects share.
    LoadedObjectLimit& LoadedObjects() { return m_loadedObjects; }
    // What the trailer's /Root and /Info lead to, found once for the
    // objects as they were read (repairs after that change no reference).
    const ReachedObjects& Reached();
    const PoDoFo::PdfObject& Trailer() const { return *m_parser->GetTrailer(); }

    // The document's encryption handler, also for a document read as it is
    // stored because only its embedded files are encrypted; nothing when the
    // document is not encrypted.
    const PoDoFo::PdfEncrypt* Encryption() const;
    // Up to revision 4 the file key is made with the trailer's first /ID
    // string: without it no password can open the document, which is then
    // damaged rather than asked with a wrong password.
    bool KeyIdentifierLost() const;

    const PoDoFo::PdfEncrypt* Handler() const override { return m_parser->GetEncrypt(); }

    // An encryption dictionary the trailer's /Encrypt may name, as read from
    // the file before parsing (PoDoFo keeps none); nothing when unknown.
    const PoDoFo::PdfObject* EncryptionDictionary(const PoDoFo::PdfReference& reference) const;
    const PoDoFo::PdfObject* NamedEncryptionDictionary() const override;

    // A new stream of exactly what the parser reads (the offsets of parsed
    // objects refer to it, not to the file when its table was rebuilt).
    std::unique_ptr<std::istream> OpenReadStream() const override;

    // The document is read and is about to be written: what only reading
    // it needed goes (the structure kept from the first pass, the file's own
    // table), since writing needs the memory more.
    void ReadingFinished();

    // Whether the cross-reference data was rebuilt by scanning the file.
    bool Reconstructed() const { return m_attempt.rebuilt; }

    // Whether the file's own table has objects in object streams (before
    // ReadingFinished): its copy then has them in object streams too.
    bool UsesObjectStreams() const;

private:
    struct Health;

    // How the parser reads the file now: through its own table, or through
    // one rebuilt by scanning it, and what that rebuilding found.
    struct ReadAttempt
    {
        InputView view;
        bool rebuilt = false;
        // No trailer named the catalog: an encryption dictionary may have
        // been lost with it.
        bool trailerLost = false;
        // The encryption dictionary was found in the file, not named by a
        // trailer, or its key length was chosen.
        bool encryptionGuessed = false;
        // Rebuilt because the page tree did not read through the file's
        // own table: a damaged key may have taken a page's /Contents.
        bool pageTreeDamaged = false;
        std::map<PoDoFo::PdfReference, PoDoFo::pdf_int64> streamLengths;
        // Streams of the rebuilt document stored unencrypted where
        // encrypted data belongs.
        size_t storedInTheClear = 0;
        // Objects the parser is shown as free and that are listed after it.
        std::shared_ptr<const ObjectHandover> handover;
        // Damaged object streams given to the parser as far as they read:
        // what they held must be judged as in a rebuilt document.
        bool objectStreamsRepaired = false;
        // A rebuilt table as the file's own chain would give it, and where
        // in the view the objects it repaired stand.
        std::shared_ptr<const XrefChain> rebuiltChain;
        std::map<PoDoFo::pdf_objnum, long long> repairedInView;
    };

    ReadResult Outcome(const std::function<void()>& read);
    void ParseFile();
    void HandOverObjects();
    bool ReadWithRepairedObjectStreams();
    void RefuseBombsTheEmptyPasswordOpens();
    void RefuseObjectStreamBombs() const;
    void Authenticate(const std::string& password);
    void Open(const ReadAttempt& attempt);
    void ParseOpened();
    void ReadWithPassword(const std::string& password);
    // Gives PoDoFo's handler the exact bytes of the encryption entries;
    // true when they, or the identifier, differ from what PoDoFo read.
    bool RestoreHandlerStrings();
    void AfterObjectsRead();
    // Lists the objects the parser was shown as free; refuses object
    // streams beyond the decode budget, throws for one that does not read.
    void ListObjectsHandedOver();
    // The parser reads no object stream: we read their members.
    bool ObjectStreamsHandedOver() const;
    // The decryptor of the document's objects, once the key is known.
    std::unique_ptr<ObjectDecryption> DecryptionOfObjects() const;
    // The decryptor with the key `handler` proved, for the object streams
    // the parser is about to decode (damaged data kept: it is only measured).
    ObjectDecryption DecryptionToMeasure(const PoDoFo::PdfEncrypt& handler) const;
    PoDoFo::PdfDictionary EncryptionWithDirectFilters(const PoDoFo::PdfObject& named) const;
    // A rebuilt document's streams without valid AES padding that read as
    // content as they are stored: decrypting them gives noise.
    size_t StreamsStoredInTheClear();
    void OpenAndRead(const ReadAttempt& attempt, const std::optional<std::string>& password);
    enum class KeyLength
    {
        Chosen,
        NoneOpens,
        LeftAsItIs,
    };
    KeyLength ChooseKeyLength(const std::string& password);
    // The parser reads `dictionary` as the one the chain's trailer names,
    // from an update in memory after the file.
    void UpdateEncryptionDictionary(const PoDoFo::PdfReference& reference, std::unique_ptr<PoDoFo::PdfObject> dictionary);
    void TrustTheChain(std::map<PoDoFo::PdfReference, std::unique_ptr<PoDoFo::PdfObject>> found);
    enum class ReadAsStoredFor
    {
        EmbeddedFilesOnly, // strings and streams in the clear
        StreamsInTheClear, // strings encrypted
    };
    const PoDoFo::PdfObject* EncryptionReadAsStored(ReadAsStoredFor reason) const;
    bool ParserReadsObjectStreams() const;
    std::unique_ptr<PoDoFo::PdfObject> DirectEncryptionDictionary(const PoDoFo::PdfReference& reference,
                                                                  long long offset) const;
    bool Reconstruct(const std::optional<std::string>& password);
    void ReconstructIfBetter(const std::optional<std::string>& password);
    // Refuses what may not be the document itself.
    void Verify();
    bool PagesReadAsContent();
    bool MostStringsDamaged() const;
    bool EncryptedStringsShowTheKey();
    void ReadAsStored(const PoDoFo::PdfObject& encryptionDictionary);
    void RemoveEncryptionDictionaryObject();
    Health Assess();

    std::unique_ptr<InputFile> m_input;
    Recovery m_recovery;
    // Includes the one an in-memory trailer (see TrailerBridge) points to.
    std::map<PoDoFo::PdfReference, std::unique_ptr<PoDoFo::PdfObject>> m_encryptionDictionaries;
    // The file's own cross-reference chain, when startxref leads to one.
    std::optional<XrefChain> m_chain;
    ReadAttempt m_asStored;  // the file as it is (with a trailer bridge, if any)
    ReadAttempt m_attempt;   // what the parser reads now
    // While the key length waits for the password: a handler with the
    // standard's default length.
    std::unique_ptr<PoDoFo::PdfEncrypt> m_keyLengthOpen;
    // The handler for embedded files of a document read as stored.
    std::unique_ptr<PoDoFo::PdfEncrypt> m_embeddedFilesKey;
    // The dictionary it was made from (one of m_encryptionDictionaries).
    const PoDoFo::PdfObject* m_embeddedFilesDictionary = nullptr;
    // Read as stored with its strings encrypted: its key is proven, and
    // every object is decrypted as it is read.
    bool m_storedObjectsDecrypted = false;
    // The stream outlives the parser, which reads objects from it on demand.
    std::unique_ptr<std::istream> m_file;
    // How the objects of an encrypted document decrypt; outlives them.
    std::unique_ptr<ObjectDecryption> m_decryption;
    std::unique_ptr<PoDoFo::PdfVecObjects> m_objects;
    std::unique_ptr<PoDoFo::PdfParser> m_parser;
    LoadedObjectLimit m_loadedObjects; // anew with each reading of the objects
    std::optional<ReachedObjects> m_reached;
};

} // namespace heslovna
