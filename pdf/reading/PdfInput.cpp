#include "PdfInput.h"

#include "ContentCheck.h"
#include "IncrementalUpdate.h"
#include "DocumentInspection.h"
#include "ObjectLocator.h"
#include "ObjectListRepair.h"
#include "ObjectStreamBudget.h"
#include "ObjectStreamMember.h"
#include "ObjectStreamRepair.h"
#include "ObjectStreamStrings.h"
#include "PageTreeParents.h"
#include "PreflightCheck.h"
#include "StoredObject.h"
#include "TrailerBridge.h"
#include "XrefReconstruction.h"
#include "bytes/EndGuardedDevice.h"
#include "bytes/FilterChain.h"
#include "reading/decryption/EmbeddedFileDecryption.h"
#include "reading/decryption/EncryptionSettings.h"
#include "reading/decryption/HandlerStrings.h"
#include "reading/decryption/InformativeKeyLength.h"
#include "reading/decryption/KeyLengthChoice.h"
#include "reading/decryption/StandInPassword.h"
#include "security/FileKeyCheck.h"

#include <algorithm>
#include <system_error>

namespace heslovna {

using namespace PoDoFo;

namespace {

// Our own reasons to refuse an input; they end at the public functions.
struct Refused
{
    PdfInput::ReadResult result;
};

// The first file identifier the keys are computed with; an empty one when
// the trailer has none, as other readers do.
PdfString FirstIdentifier(const PdfObject& trailer)
{
    const PdfObject* first = FirstIdentifierIn(&trailer);
    return first ? first->GetString() : PdfString("");
}

// Whether `data` decodes by the filters of the stream `object`, to its end,
// to what reads as page content.
bool DecodesToContent(const PdfObject& object, std::string_view data, bytes::InflateBudget& budget)
{
    const bytes::DecodedChain decoded = bytes::DecodeChain(data, bytes::FilterNames(object.GetDictionary()), budget);
    return decoded.status == bytes::DecodedChain::Status::Complete && !decoded.data.empty() &&
           ReadsAsContent(decoded.data);
}

std::string DecryptedData(PdfObject& object)
{
    char* raw = nullptr;
    pdf_long length = 0;
    object.GetStream()->GetCopy(&raw, &length);
    const std::unique_ptr<char, decltype(&podofo_free)> owned(raw, &podofo_free);
    return std::string(raw ? raw : "", raw ? static_cast<size_t>(length) : 0);
}

std::shared_ptr<const XrefChain> RebuiltChain(std::map<pdf_objnum, XrefEntry> entries)
{
    auto chain = std::make_shared<XrefChain>();
    chain->entries = std::move(entries);
    return chain;
}

} // namespace

struct PdfInput::Health
{
    std::optional<long> pages;
    size_t lostReferences = 0;
};

PdfInput::PdfInput(const std::filesystem::path& path, Recovery recovery)
    : m_recovery(recovery)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw std::system_error(error ? error : std::make_error_code(std::errc::invalid_argument), "not a file");
    m_input = std::make_unique<InputFile>(path);
    if (std::optional<TrailerBridge> bridge = BridgeForDistantTrailer(*m_input)) {
        if (bridge->encryption)
            m_encryptionDictionaries[bridge->encryptionReference] = std::move(bridge->encryption);
        m_asStored.view.suffix = std::move(bridge->suffix);
    }
    Open(m_asStored);
}

PdfInput::~PdfInput()
{
    // Objects read on demand from the stream go first.
    m_parser.reset();
    m_objects.reset();
}

void PdfInput::Open(const ReadAttempt& attempt)
{
    m_reached.reset();
    m_parser.reset();
    m_objects.reset();
    m_decryption.reset();
    m_file = m_input->Open(attempt.view);
    m_attempt = attempt;
    m_objects = std::make_unique<PdfVecObjects>();
    m_objects->SetAutoDelete(true);
    m_loadedObjects = LoadedObjectLimit();
    m_parser = std::make_unique<PdfParser>(m_objects.get());
}

void PdfInput::ParseOpened()
{
    try {
        m_parser->ParseFile(bytes::GuardedDevice(m_file.get()), true);
    } catch (const PdfError& e) {
        // PoDoFo tried the empty password with the handler strings and the
        // identifier as it read them; with their exact bytes it may open.
        if (e.GetError() != ePdfError_InvalidPassword || !RestoreHandlerStrings())
            throw;
        ReadWithPassword("");
        return;
    }
    AfterObjectsRead();
}

bool PdfInput::RestoreHandlerStrings()
{
    auto* handler = const_cast<PdfEncrypt*>(m_parser->GetEncrypt());
    if (!handler)
        return false;
    const PdfObject* reference = Trailer().GetDictionary().GetKey(PdfName("Encrypt"));
    const PdfObject* dictionary = reference && reference->IsReference() ? EncryptionDictionary(reference->GetReference())
                                                                        : reference;
    bool changed = dictionary && RestoreExactHandlerStrings(*handler, *dictionary);
    changed |= ExactDocumentId(const_cast<PdfObject&>(Trailer())).Changed();
    return changed;
}

void PdfInput::ReadWithPassword(const std::string& password)
{
    {
        const ExactDocumentId identifier(const_cast<PdfObject&>(Trailer()));
        auto& handler = const_cast<PdfEncrypt&>(*m_parser->GetEncrypt());
        const StandInPassword standIn(handler, password);
        // The parser decodes every object stream it reads once it has the
        // password (ours are read within the budget).
        const XrefChain* chain = m_attempt.rebuilt ? m_attempt.rebuiltChain.get() : m_chain ? &*m_chain : nullptr;
        if (chain && !ObjectStreamsHandedOver() && handler.Authenticate(standIn.Password(), FirstIdentifier(Trailer())) &&
            !EncryptedObjectStreamsWithinBudget(*m_input, *chain, DecryptionToMeasure(handler),
                                                RepairedObjects{&m_attempt.view, &m_attempt.repairedInView}))
            throw Refused{ReadResult::Unreadable}; // a decompression bomb
        m_parser->SetPassword(standIn.Password());
    }
    AfterObjectsRead();
}

void PdfInput::AfterObjectsRead()
{
    m_reached.reset();
    m_decryption = DecryptionOfObjects();
    if (m_attempt.handover)
        ListObjectsHandedOver();
    if (m_attempt.rebuiltChain)
        RelexObjectStreamStrings(*m_objects, *m_input, *m_attempt.rebuiltChain,
                                 RepairedObjects{&m_attempt.view, &m_attempt.repairedInView});
    else if (m_chain && !m_attempt.rebuilt && !ObjectStreamsHandedOver())
        RelexObjectStreamStrings(*m_objects, *m_input, *m_chain);
    RemoveDuplicateObjects(*m_objects);
    RemoveFreeEntriesInUse(*m_objects);
    // Read as stored, the encryption dictionary is among the objects; its
    // strings are not encrypted.
    if (m_storedObjectsDecrypted)
        RemoveEncryptionDictionaryObject();
    // Every object is read and decrypted by our rules, whatever the
    // parser made of it.
    StoredObject::ReplaceParserObjects(*m_objects, m_decryption.get());
    // Before any stream data is read: the length the reconstruction found.
    for (const auto& [reference, length] : m_attempt.streamLengths) {
        PdfObject* object = m_objects->GetObject(reference);
        try {
            if (object && object->IsDictionary())
                object->GetDictionary().AddKey(PdfName::KeyLength, length);
        } catch (const PdfError&) {
        }
    }
    if (m_attempt.rebuilt && m_decryption)
        m_attempt.storedInTheClear = StreamsStoredInTheClear();
    if (m_attempt.rebuilt) {
        try {
            RestoreDamagedParents(*m_objects, Trailer());
        } catch (const PdfError& e) {
            if (e.GetError() == ePdfError_OutOfMemory)
                throw;
            // A node that does not read: the verification judges the pages.
        }
    }
}

void PdfInput::ListObjectsHandedOver()
{
    const MemberReading members =
        ListHandedOverObjects(*m_objects, *m_attempt.handover, bytes::GuardedDevice(m_file.get()), Trailer(),
                              m_decryption.get(), m_loadedObjects, m_input->Size());
    if (members == MemberReading::OverBudget)
        throw Refused{ReadResult::Unreadable}; // a decompression bomb
    if (members == MemberReading::Damaged) {
        // The repair of the file's own object streams, or the rebuilt
        // table, has the parser decode them its own way.
        if (m_chain && !m_attempt.rebuilt) {
            RefuseObjectStreamBombs();
            if (m_parser->GetEncrypt() &&
                !EncryptedObjectStreamsWithinBudget(*m_input, *m_chain, DecryptionToMeasure(*m_parser->GetEncrypt())))
                throw Refused{ReadResult::Unreadable};
        }
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidStream, "an object stream does not read");
    }
}

bool PdfInput::ObjectStreamsHandedOver() const
{
    return m_attempt.handover && !m_attempt.handover->members.empty();
}

std::unique_ptr<ObjectDecryption> PdfInput::DecryptionOfObjects() const
{
    const PdfEncrypt* handler = m_parser->GetEncrypt();
    const PdfObject* named = NamedEncryptionDictionary();
    if (!handler && m_storedObjectsDecrypted) {
        handler = m_embeddedFilesKey.get();
        named = m_embeddedFilesDictionary;
    }
    if (!handler)
        return nullptr;
    // PoDoFo decrypted with a dictionary that does not read as it is
    // stored: what it says of strings, streams and metadata is unknown.
    if (!named || !named->IsDictionary())
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidEncryptionDict, "the encryption dictionary does not read");
    // A rebuilt document's streams may be damaged too: they are carried
    // through as far as they decrypt, as an unencrypted one's are.
    const DamagedData damaged = m_attempt.rebuilt ? DamagedData::KeptAsFarAsItDecrypts : DamagedData::Refused;
    return std::make_unique<ObjectDecryption>(*handler, EncryptionWithDirectFilters(*named), damaged);
}

ObjectDecryption PdfInput::DecryptionToMeasure(const PdfEncrypt& handler) const
{
    const PdfObject* named = NamedEncryptionDictionary();
    if (!named || !named->IsDictionary())
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidEncryptionDict, "the encryption dictionary does not read");
    return ObjectDecryption(handler, EncryptionWithDirectFilters(*named), DamagedData::KeptAsFarAsItDecrypts);
}

PdfDictionary PdfInput::EncryptionWithDirectFilters(const PdfObject& named) const
{
    return WithDirectCryptFilters(named.GetDictionary(),
                                  [this](const PdfReference& reference) { return m_objects->GetObject(reference); });
}

size_t PdfInput::StreamsStoredInTheClear()
{
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(m_input->Size());
    size_t count = 0;
    for (PdfObject* object : *m_objects) {
        auto* stored = dynamic_cast<StoredObject*>(object);
        try {
            if (!stored || !stored->Decrypted() || !stored->HasStream())
                continue;
            stored->GetStream();
            // Damage spoils the padding too, but leaves the data before it
            // as it was; data never encrypted reads as content only as stored.
            if (stored->StreamDamaged() && DecodesToContent(*stored, stored->StoredStreamData(), budget) &&
                !DecodesToContent(*stored, DecryptedData(*stored), budget))
                ++count;
        } catch (const PdfError& e) {
            if (e.GetError() == ePdfError_OutOfMemory)
                throw;
            // Left for the writer to report.
        }
    }
    return count;
}

void PdfInput::OpenAndRead(const ReadAttempt& attempt, const std::optional<std::string>& password)
{
    Open(attempt);
    // The parser decodes a rebuilt table's object streams stored in the clear as it reads it.
    const RepairedObjects repaired{&attempt.view, &attempt.repairedInView};
    if (attempt.rebuilt && attempt.rebuiltChain && !ObjectStreamsWithinBudget(*m_input, *attempt.rebuiltChain, repaired))
        throw Refused{ReadResult::Unreadable}; // a decompression bomb
    try {
        ParseOpened();
    } catch (const PdfError& e) {
        if (e.GetError() != ePdfError_InvalidPassword || !password)
            throw;
        ReadWithPassword(*password);
    }
}

PdfInput::Health PdfInput::Assess()
{
    Health health;
    health.pages = CountPages(*m_objects, Trailer(), m_loadedObjects);
    health.lostReferences = Reached().lost;
    return health;
}

const ReachedObjects& PdfInput::Reached()
{
    if (!m_reached)
        m_reached = ReachableFromTrailer(*m_objects, Trailer(), m_loadedObjects);
    return *m_reached;
}

bool PdfInput::Reconstruct(const std::optional<std::string>& password)
{
    ReconstructionOptions options;
    options.listed = m_chain ? &m_chain->entries : nullptr;
    std::optional<ReconstructedXref> rebuilt = ReconstructXref(*m_input, options);
    if (!rebuilt)
        return false;
    if (rebuilt->encryption)
        m_encryptionDictionaries[rebuilt->encryptionReference] = std::move(rebuilt->encryption);
    ReadAttempt attempt;
    attempt.view = std::move(rebuilt->view);
    attempt.rebuilt = true;
    attempt.trailerLost = !rebuilt->trailerSurvived;
    attempt.encryptionGuessed = rebuilt->encryptionFoundWithoutTrailer;
    attempt.streamLengths = std::move(rebuilt->streamLengths);
    attempt.rebuiltChain = RebuiltChain(std::move(rebuilt->entries));
    attempt.repairedInView = std::move(rebuilt->repairedInView);
    if (!rebuilt->handedOver.empty()) {
        auto handover = std::make_shared<ObjectHandover>();
        handover->objects = std::move(rebuilt->handedOver);
        handover->members = std::move(rebuilt->handedOverMembers);
        attempt.handover = std::move(handover);
    }
    OpenAndRead(attempt, password);
    return true;
}

// The file's own table loses objects or pages: a rebuilt one is used when
// it keeps the pages and loses less. It keeps every object the table lists
// and only adds what the table lacks.
bool PdfInput::UsesObjectStreams() const
{
    if (!m_chain)
        return false;
    for (const auto& [number, entry] : m_chain->entries)
        if (entry.kind == XrefEntry::Kind::InStream)
            return true;
    return false;
}

void PdfInput::ReconstructIfBetter(const std::optional<std::string>& password)
{
    if (m_recovery == Recovery::Off || m_attempt.rebuilt)
        return;
    Health own;
    bool ownUnreadable = false;
    try {
        own = Assess();
    } catch (const PdfError& e) {
        // A page tree object that does not parse where the table places it:
        // the rebuilt table reads it leniently.
        if (e.GetError() == ePdfError_InvalidPassword || e.GetError() == ePdfError_OutOfMemory)
            throw;
        ownUnreadable = true;
    }
    // What the table's word alone holds counts as lost when the two are
    // compared, as it did before that word was taken: a rebuilt table
    // that loses only such an object while it reads more of the rest is
    // still the better one.
    if (m_attempt.handover)
        own.lostReferences += m_attempt.handover->damagedHeaders;
    if (own.pages && own.lostReferences == 0)
        return;
    try {
        if (Reconstruct(password)) {
            m_attempt.pageTreeDamaged = ownUnreadable;
            const Health rebuilt = Assess();
            if (rebuilt.pages && (!own.pages || (*rebuilt.pages >= *own.pages && rebuilt.lostReferences < own.lostReferences)))
                return;
        }
    } catch (const PdfError& e) {
        // The rebuilt table reaches an encryption the damaged one hid: the
        // caller goes on with the password.
        if (e.GetError() == ePdfError_InvalidPassword && !password)
            throw;
    }
    OpenAndRead(m_asStored, password);
}

// A rebuilt document must have every page its page tree declares and the
// content of each; content that is there but does not decode is carried
// through as it is, unless the encryption is in doubt. Then the content
// must read as content and the document information as text, or the
// document was decrypted with a wrong key, or is still encrypted.
void PdfInput::Verify()
{
    // A damaged /UE or /OE gives a wrong key that the password still opens.
    // (Up to revision 4 the password check itself confirms the key.)
    const bool keyDoubtful = Encryption() && !FileKeyConfirmed(*Encryption());
    // Without a trailer and with no encryption found, content may be
    // encrypted with a dictionary the damage took away.
    const bool encryptionMayBeLost = m_attempt.trailerLost && !Encryption();
    // A dictionary found without a trailer, a key length missing or chosen:
    // the key is not proven.
    const PdfObject* named = NamedEncryptionDictionary();
    const bool encryptionInDoubt = keyDoubtful || encryptionMayBeLost || (m_attempt.encryptionGuessed && Encryption()) ||
                                   (named && KeyLengthMissing(*named));
    if (m_attempt.storedInTheClear > 0 || MostStringsDamaged())
        throw Refused{ReadResult::Unreadable}; // decrypting it gives noise
    // The parser found its handler somewhere else than where the trailer
    // points: its key decrypts nothing of this document.
    if (m_parser->GetEncrypt() && named && !HandlerReadFrom(*m_parser->GetEncrypt(), *named))
        throw Refused{ReadResult::Unreadable};
    if (!m_attempt.rebuilt && !m_attempt.objectStreamsRepaired && !encryptionInDoubt)
        return;
    const std::optional<long> pages = CountPages(*m_objects, Trailer(), m_loadedObjects);
    const std::optional<long> declared = DeclaredPageCount(*m_objects, Trailer());
    if (pages && declared && *declared > *pages)
        throw Refused{ReadResult::Unreadable}; // pages lost in the damaged file
    if (pages && !PageContentsPresent(*m_objects, Trailer()))
        throw Refused{ReadResult::Unreadable}; // page content lost
    if (pages && m_attempt.pageTreeDamaged && !EveryPageHasContent(*m_objects, Trailer()))
        throw Refused{ReadResult::Unreadable}; // a blank page would hide the loss
    if (pages && PageContentKeyDamaged(*m_objects, Trailer()))
        throw Refused{ReadResult::Unreadable}; // the same, the key spoilt
    if (encryptionInDoubt && (!PagesReadAsContent() || !InfoReadsAsText(*m_objects, Trailer())))
        throw Refused{ReadResult::Unreadable}; // noise: not the document itself
}

// Strings stored where the file says AES data belongs, but not as AES data
// (in the clear, or cut): one damaged string is damage to that value, most
// of them are not the document. Every value of an encrypted document has
// been read once when its objects were listed.
bool PdfInput::MostStringsDamaged() const
{
    const StringDecryption* strings = m_decryption ? m_decryption->Strings() : nullptr;
    if (!strings)
        return false;
    const StringDecryption::Tally tally = strings->AesTally();
    return tally.unpadded >= 2 && tally.unpadded * 2 > tally.strings;
}

// A wrong key or a document still encrypted gives noise on every page
// with content; damage carried through spoils some. A quarter of them
// reading as content tells the two apart with room for chance and damage.
bool PdfInput::PagesReadAsContent()
{
    const ContentReading reading = ReadPageContents(*m_objects, Trailer(), m_input->Size());
    if (reading.decodedTooLarge)
        throw Refused{ReadResult::Unreadable}; // a decompression bomb
    // Without page content, the other encrypted values must show the key.
    if (reading.withContent == 0)
        return !Encryption() || EncryptedStringsShowTheKey();
    return reading.readingAsContent > 0 && reading.readingAsContent * 4 >= reading.withContent;
}

// AES strings show a key by their padding: with the right one every string
// ends in valid padding, with a wrong one one in 256. Other strings must
// read as text.
bool PdfInput::EncryptedStringsShowTheKey()
{
    std::pair<size_t, size_t> padded;
    for (const PdfObject* object : *m_objects) {
        if (const auto* stored = dynamic_cast<const StoredObject*>(object)) {
            try {
                const auto [valid, strings] = stored->PaddedStrings();
                padded.first += valid;
                padded.second += strings;
            } catch (const PdfError&) {
            }
        }
    }
    if (padded.second > 0)
        return padded.first * 2 >= padded.second;
    return StringsReadAsText(*m_objects);
}

void PdfInput::ReadAsStored(const PdfObject& encryptionDictionary)
{
    ReconstructionOptions options;
    options.withoutEncryption = true;
    options.listed = m_chain ? &m_chain->entries : nullptr;
    std::optional<ReconstructedXref> rebuilt = ReconstructXref(*m_input, options);
    if (!rebuilt)
        throw Refused{ReadResult::Unreadable}; // no catalog found
    ReadAttempt attempt;
    attempt.view = std::move(rebuilt->view);
    attempt.rebuilt = true;
    attempt.streamLengths = std::move(rebuilt->streamLengths);
    attempt.rebuiltChain = RebuiltChain(std::move(rebuilt->entries));
    attempt.repairedInView = std::move(rebuilt->repairedInView);
    m_storedObjectsDecrypted = false;
    m_embeddedFilesDictionary = &encryptionDictionary;
    OpenAndRead(attempt, std::nullopt);
    RemoveEncryptionDictionaryObject();
    m_embeddedFilesKey.reset(PdfEncrypt::CreatePdfEncrypt(&encryptionDictionary));
    Authenticate("");
}

// Read as stored, the encryption dictionary is an ordinary object; it has
// no place in a copy.
void PdfInput::RemoveEncryptionDictionaryObject()
{
    for (const auto& [reference, dictionary] : m_encryptionDictionaries)
        if (dictionary.get() == m_embeddedFilesDictionary)
            delete m_objects->RemoveObject(reference, false);
}

PdfInput::ReadResult PdfInput::Outcome(const std::function<void()>& read)
{
    ReadResult refusal = ReadResult::Unreadable;
    try {
        read();
        return ReadResult::Read;
    } catch (const Refused& refused) {
        refusal = refused.result;
    } catch (const PdfError& e) {
        if (e.GetError() == ePdfError_InvalidPassword)
            return ReadResult::PasswordNeeded;
        // PoDoFo says so of a damaged dictionary of a kind it reads, too.
        const PdfObject* named = NamedEncryptionDictionary();
        if ((e.GetError() == ePdfError_UnsupportedFilter || e.GetError() == ePdfError_InvalidEncryptionDict) && named &&
            NamesUnsupportedEncryption(*named))
            return ReadResult::Unsupported;
    }
    if (refusal != ReadResult::Unreadable)
        return refusal;
    // Failed parses are also down to an encryption PoDoFo cannot handle.
    const std::optional<EncryptionSettings> settings = ReadEncryptionSettings(*this);
    return settings && settings->streamFiltersUnsupported ? ReadResult::Unsupported : ReadResult::Unreadable;
}

// Where the file's own chain names an encryption dictionary, that
// definition is the one; other dictionaries found in the bytes (appended
// after the last table, named in a comment) are not the document's.
void PdfInput::TrustTheChain(std::map<PdfReference, std::unique_ptr<PdfObject>> found)
{
    const PdfObject* named = m_chain ? m_chain->trailer->GetDictionary().GetKey(PdfName("Encrypt")) : nullptr;
    if (!m_chain) {
        m_encryptionDictionaries.merge(found); // the rebuilt table will say which is named
        return;
    }
    if (!named || !named->IsReference())
        return;
    const PdfReference reference = named->GetReference();
    const auto entry = m_chain->entries.find(reference.ObjectNumber());
    if (entry != m_chain->entries.end() && entry->second.kind == XrefEntry::Kind::InStream) {
        // PoDoFo would read it at the file offset equal to its index in the
        // stream: it gets the dictionary in an update in memory instead.
        std::unique_ptr<PdfObject> dictionary = ReadObjectStreamMember(*m_input, *m_chain, reference);
        if (dictionary)
            RestoreInformativeKeyLength(*dictionary);
        if (dictionary && dictionary->IsDictionary() && m_asStored.view.suffix.empty()) {
            UpdateEncryptionDictionary(reference, std::move(dictionary));
            Open(m_asStored);
        }
        return;
    }
    if (entry != m_chain->entries.end() && entry->second.kind == XrefEntry::Kind::Direct) {
        if (std::unique_ptr<PdfObject> dictionary = DirectEncryptionDictionary(reference, entry->second.offset)) {
            // PoDoFo would refuse the value as it is stored: it reads the
            // one set right from an update in memory.
            if (RestoreInformativeKeyLength(*dictionary) && m_asStored.view.suffix.empty()) {
                UpdateEncryptionDictionary(reference, std::move(dictionary));
                Open(m_asStored);
            } else {
                m_encryptionDictionaries[reference] = std::move(dictionary);
            }
            return;
        }
    }
    if (auto definition = found.find(reference); definition != found.end())
        m_encryptionDictionaries[reference] = std::move(definition->second);
}

// The encryption dictionary the file's own table places at `offset`, read
// leniently when only an informative /Length keeps PoDoFo from reading it.
std::unique_ptr<PdfObject> PdfInput::DirectEncryptionDictionary(const PdfReference& reference, long long offset) const
{
    const std::unique_ptr<std::istream> file = m_input->Open();
    try {
        PdfVecObjects scratch;
        const auto parsed = ParseObjectAt(*file, scratch, static_cast<pdf_long>(offset), false);
        if (parsed->Reference() == reference && parsed->IsDictionary())
            return std::make_unique<PdfObject>(static_cast<const PdfVariant&>(*parsed));
        return nullptr;
    } catch (const PdfError&) {
    }
    std::unique_ptr<PdfObject> repaired = ReadWithDamagedKeyLength(*file, offset, reference);
    return repaired && EncryptionDictionaryIsSafe(*repaired) ? std::move(repaired) : nullptr;
}

// The dictionary of a document whose streams are stored in the clear,
// read as it is stored: only embedded files may be encrypted, or strings
// too (decrypted as each object is read). Without a readable chain every
// dictionary found must say so: a stray one never decides.
const PdfObject* PdfInput::EncryptionReadAsStored(ReadAsStoredFor reason) const
{
    const auto declaresIt = [reason](const PdfObject* dictionary) {
        if (!dictionary)
            return false;
        const EncryptionSettings settings = SettingsOf(*dictionary);
        return !settings.streamFiltersUnsupported && (reason == ReadAsStoredFor::EmbeddedFilesOnly
                                                          ? settings.onlyEmbeddedFilesEncrypted
                                                          : settings.streamsInClearStringsEncrypted);
    };
    if (m_chain)
        return declaresIt(NamedEncryptionDictionary()) ? NamedEncryptionDictionary() : nullptr;
    if (m_encryptionDictionaries.empty() ||
        !std::all_of(m_encryptionDictionaries.begin(), m_encryptionDictionaries.end(),
                     [&](const auto& entry) { return declaresIt(entry.second.get()); }))
        return nullptr;
    return m_encryptionDictionaries.begin()->second.get();
}

// Object streams not handed over (a hybrid file, a file whose table does
// not read through, one without a readable chain) are the parser's.
bool PdfInput::ParserReadsObjectStreams() const
{
    if (m_asStored.handover && !m_asStored.handover->members.empty())
        return false;
    return !m_chain || std::any_of(m_chain->entries.begin(), m_chain->entries.end(), [](const auto& entry) {
               return entry.second.kind == XrefEntry::Kind::InStream;
           });
}

PdfInput::ReadResult PdfInput::Parse()
{
    return Outcome([this] { ParseFile(); });
}

PdfInput::ReadResult PdfInput::SetPassword(const std::string& password)
{
    return Outcome([this, &password] { Authenticate(password); });
}

void PdfInput::ParseFile()
{
    // PoDoFo's switches are process-wide: set once, so that a batch's
    // workers do not write them while others read them.
    static const bool quiet = [] {
        PdfError::EnableLogging(false);
        PdfError::EnableDebug(false);
        return true;
    }();
    static_cast<void>(quiet);
    PreflightResult preflight = CheckBeforeParsing(*m_input);
    if (!preflight.safe)
        throw Refused{ReadResult::Unreadable}; // it would crash the parser
    m_chain = ReadXrefChain(*m_input);
    if (m_chain && m_chain->decodedTooLarge) {
        m_chain.reset(); // perhaps without a trailer
        throw Refused{ReadResult::Unreadable}; // a decompression bomb
    }
    TrustTheChain(std::move(preflight.encryptionDictionaries));
    if (const PdfObject* named = NamedEncryptionDictionary(); named && KeyLengthMissing(*named)) {
        if (ChooseKeyLength("") == KeyLength::NoneOpens) {
            // Tells the revision (which password encodings to try) until one opens it.
            m_keyLengthOpen = WithKeyLength(*named, 40);
            RefuseObjectStreamBombs(); // read by the parser once a length opens it
            throw Refused{ReadResult::PasswordNeeded};
        }
    }
    if (m_recovery == Recovery::Allowed)
        if (const PdfObject* dictionary = EncryptionReadAsStored(ReadAsStoredFor::EmbeddedFilesOnly)) {
            RefuseObjectStreamBombs();
            return ReadAsStored(*dictionary);
        }
    HandOverObjects();
    // Streams in the clear and strings encrypted: object streams the parser
    // would read (it would decrypt them too) are read as stored instead.
    if (m_recovery == Recovery::Allowed && ParserReadsObjectStreams())
        if (const PdfObject* dictionary = EncryptionReadAsStored(ReadAsStoredFor::StreamsInTheClear)) {
            RefuseObjectStreamBombs();
            return ReadAsStored(*dictionary);
        }
    // Object streams handed over are read within the budget.
    if (!m_asStored.handover || m_asStored.handover->members.empty()) {
        RefuseObjectStreamBombs();
        RefuseBombsTheEmptyPasswordOpens();
    }
    try {
        ParseOpened();
    } catch (const PdfError& e) {
        if (e.GetError() == ePdfError_InvalidPassword || m_recovery == Recovery::Off)
            throw;
        if (ReadWithRepairedObjectStreams()) {
            ReconstructIfBetter(std::nullopt);
            Verify();
            return;
        }
        try {
            if (!Reconstruct(std::nullopt))
                throw e;
        } catch (const PdfError& rebuilt) {
            if (rebuilt.GetError() == ePdfError_InvalidPassword)
                throw;
            throw e;
        }
        Verify();
        return;
    }
    ReconstructIfBetter(std::nullopt);
    Verify();
}

// The parser decodes the object streams stored in the clear as it reads
// the table.
void PdfInput::RefuseObjectStreamBombs() const
{
    if (m_chain && !ObjectStreamsWithinBudget(*m_input, *m_chain))
        throw Refused{ReadResult::Unreadable}; // a decompression bomb the parser would decode
}

// PoDoFo tries the empty password itself while it parses and, when that
// opens the file, decodes every object stream at once.
void PdfInput::RefuseBombsTheEmptyPasswordOpens()
{
    const PdfObject* named = NamedEncryptionDictionary();
    if (!m_chain || !named || !named->IsDictionary())
        return;
    bool withinBudget = true;
    try {
        const std::unique_ptr<PdfEncrypt> probe(PdfEncrypt::CreatePdfEncrypt(named));
        if (!probe || !probe->Authenticate("", FirstIdentifier(*m_chain->trailer)))
            return;
        withinBudget = EncryptedObjectStreamsWithinBudget(*m_input, *m_chain, DecryptionToMeasure(*probe));
    } catch (const PdfError&) {
        return; // PoDoFo fails on it in the same way
    }
    if (!withinBudget)
        throw Refused{ReadResult::Unreadable}; // a decompression bomb
}

// An unencrypted file read as it is stored that the parser could not read
// because of its object streams: the parser is shown what reads of them.
// Whether it reads so.
bool PdfInput::ReadWithRepairedObjectStreams()
{
    // Bytes after the file other than the handover's belong to a repair of
    // its trailer, which the update would have to follow.
    if (!m_chain || (!m_asStored.view.suffix.empty() && !m_asStored.handover))
        return false;
    std::optional<ObjectStreamRepair> repair = RepairDamagedObjectStreams(*m_input, *m_chain);
    if (!repair)
        return false;
    ReadAttempt attempt = m_asStored;
    attempt.handover.reset();
    attempt.view.suffix = std::move(repair->update);
    attempt.objectStreamsRepaired = true;
    try {
        Open(attempt);
        ParseOpened();
    } catch (const PdfError& e) {
        if (e.GetError() == ePdfError_OutOfMemory)
            throw;
        return false; // damaged elsewhere too: the rebuilt table decides
    }
    m_asStored = std::move(attempt);
    return true;
}

// A file read as it is stored, any encryption named by its own trailer:
// most objects are listed by us rather than by the parser (see
// ObjectHandover).
void PdfInput::HandOverObjects()
{
    const InputView& view = m_asStored.view;
    const bool asStored = view.fileStart == 0 && view.prefix.empty() && view.suffix.empty() && view.fileEnd < 0;
    const PdfObject* named = m_chain ? m_chain->trailer->GetDictionary().GetKey(PdfName("Encrypt")) : nullptr;
    const bool encryptionKnown = named ? m_encryptionDictionaries.size() == 1 && NamedEncryptionDictionary()
                                       : m_encryptionDictionaries.empty();
    if (!m_chain || !asStored || !encryptionKnown)
        return;
    std::optional<ObjectHandover> handover = PlanObjectHandover(*m_input, *m_chain);
    if (!handover)
        return;
    m_asStored.view.suffix = std::move(handover->update);
    handover->update = std::string();
    m_asStored.handover = std::make_shared<const ObjectHandover>(std::move(*handover));
    Open(m_asStored);
}

void PdfInput::Authenticate(const std::string& password)
{
    if (m_embeddedFilesKey) {
        const StandInPassword standIn(*m_embeddedFilesKey, password);
        if (!m_embeddedFilesKey->Authenticate(standIn.Password(), FirstIdentifier(Trailer())))
            throw Refused{ReadResult::PasswordNeeded};
        if (SettingsOf(*m_embeddedFilesDictionary).streamsInClearStringsEncrypted) {
            // Read again, each object decrypted as it is read.
            m_storedObjectsDecrypted = true;
            const ReadAttempt attempt = m_attempt;
            OpenAndRead(attempt, std::nullopt);
        } else {
            const PdfDictionary encryption = WithDirectCryptFilters(
                m_embeddedFilesDictionary->GetDictionary(),
                [this](const PdfReference& reference) { return m_objects->GetObject(reference); });
            DecryptStoredStreams(*m_objects, ObjectDecryption(*m_embeddedFilesKey, encryption, DamagedData::Refused));
        }
        Verify();
        return;
    }
    if (m_keyLengthOpen) {
        if (ChooseKeyLength(password) == KeyLength::NoneOpens)
            throw Refused{ReadResult::PasswordNeeded};
        m_keyLengthOpen.reset();
        OpenAndRead(m_asStored, password);
    } else {
        ReadWithPassword(password);
    }
    ReconstructIfBetter(password);
    Verify();
}

// Gives PoDoFo, in an update in memory, the encryption dictionary with the
// key length the password opens.
PdfInput::KeyLength PdfInput::ChooseKeyLength(const std::string& password)
{
    const PdfObject* named = m_chain ? m_chain->trailer->GetDictionary().GetKey(PdfName("Encrypt")) : nullptr;
    const PdfObject* dictionary = named && named->IsReference() ? EncryptionDictionary(named->GetReference()) : nullptr;
    if (!dictionary || !m_asStored.view.suffix.empty())
        return KeyLength::LeftAsItIs; // read as it is: its content must then prove the key
    std::unique_ptr<PdfObject> chosen = WithWorkingKeyLength(*dictionary, password, FirstIdentifier(*m_chain->trailer));
    if (!chosen)
        return KeyLength::NoneOpens;
    UpdateEncryptionDictionary(named->GetReference(), std::move(chosen));
    m_asStored.encryptionGuessed = true;
    if (m_keyLengthOpen)
        return KeyLength::Chosen;
    Open(m_asStored);
    return KeyLength::Chosen;
}

void PdfInput::UpdateEncryptionDictionary(const PdfReference& reference, std::unique_ptr<PdfObject> dictionary)
{
    PdfDictionary trailer;
    for (const char* key : {"Root", "Info", "ID", "Encrypt", "Size"})
        if (const PdfObject* value = m_chain->trailer->GetDictionary().GetKey(PdfName(key)))
            trailer.AddKey(PdfName(key), *value);
    m_asStored.view.suffix = IncrementalUpdate(m_input->Size(), {{reference, dictionary.get()}}, trailer, m_chain->newestSection);
    m_encryptionDictionaries[reference] = std::move(dictionary);
}

void PdfInput::ReadingFinished()
{
    m_input->Bytes().ForgetStructure();
    if (m_chain)
        std::map<pdf_objnum, XrefEntry>().swap(m_chain->entries);
}

const PdfEncrypt* PdfInput::Encryption() const
{
    if (m_keyLengthOpen)
        return m_keyLengthOpen.get();
    return m_embeddedFilesKey ? m_embeddedFilesKey.get() : m_parser->GetEncrypt();
}

bool PdfInput::KeyIdentifierLost() const
{
    const PdfEncrypt* encryption = Encryption();
    if (!encryption || encryption->GetRevision() > 4)
        return false;
    // Before PoDoFo read the file (a key length still to be chosen), the
    // chain's trailer is the one read.
    const PdfObject* trailer = m_parser && m_parser->GetTrailer() ? m_parser->GetTrailer()
                               : m_chain                          ? m_chain->trailer.get()
                                                                  : nullptr;
    if (!trailer)
        return false;
    const PdfObject* first = FirstIdentifierIn(trailer);
    // A rebuilt trailer holds an empty one for an identifier it did not find.
    const bool standIn = m_attempt.rebuilt && first && first->GetString().GetLength() == 0 &&
                         !FirstIdentifierIn(m_chain ? m_chain->trailer.get() : nullptr);
    return !first || standIn;
}

const PdfObject* PdfInput::EncryptionDictionary(const PdfReference& reference) const
{
    const auto found = m_encryptionDictionaries.find(reference);
    return found == m_encryptionDictionaries.end() ? nullptr : found->second.get();
}

const PdfObject* PdfInput::NamedEncryptionDictionary() const
{
    const PdfObject* trailer = m_parser && m_parser->GetTrailer() ? m_parser->GetTrailer()
                               : m_chain                          ? m_chain->trailer.get()
                                                                  : nullptr;
    const PdfObject* entry = trailer && trailer->IsDictionary() ? trailer->GetDictionary().GetKey(PdfName("Encrypt")) : nullptr;
    return entry && entry->IsReference() ? EncryptionDictionary(entry->GetReference()) : entry;
}

std::unique_ptr<std::istream> PdfInput::OpenReadStream() const
{
    return m_input->Open(m_attempt.view);
}

} // namespace heslovna
