#include "PdfInput.h"

#include "DocumentInspection.h"
#include "ObjectListRepair.h"
#include "PreflightCheck.h"
#include "TrailerBridge.h"
#include "XrefReconstruction.h"
#include "reading/decryption/DamagedStreamDecryption.h"
#include "reading/decryption/EmbeddedFileDecryption.h"
#include "reading/decryption/EncryptionSettings.h"
#include "reading/decryption/HandlerStrings.h"
#include "security/FileKeyCheck.h"

#include <system_error>

namespace heslovna {

using namespace PoDoFo;

namespace {

// Our own reasons to refuse an input; they end at the public functions.
struct Refused
{
    PdfInput::ReadResult result;
};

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
        m_fileView.suffix = std::move(bridge->suffix);
    }
    Open(m_fileView);
}

PdfInput::~PdfInput()
{
    // Objects read on demand from the stream go first.
    m_parser.reset();
    m_objects.reset();
}

void PdfInput::Open(const InputView& view)
{
    m_parser.reset();
    m_objects.reset();
    m_file = m_input->Open(view);
    m_view = view;
    m_objects = std::make_unique<PdfVecObjects>();
    m_objects->SetAutoDelete(true);
    m_parser = std::make_unique<PdfParser>(m_objects.get());
}

void PdfInput::ParseOpened()
{
    try {
        // PdfRefCountedInputDevice takes ownership of the device, not of the stream.
        m_parser->ParseFile(PdfRefCountedInputDevice(new PdfInputDevice(m_file.get())), true);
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
        m_parser->SetPassword(password);
    }
    AfterObjectsRead();
}

void PdfInput::AfterObjectsRead()
{
    RemoveDuplicateObjects(*m_objects);
    RemoveFreeEntriesInUse(*m_objects);
    // Before any stream data is read: the length PoDoFo will read.
    for (const auto& [reference, length] : m_streamLengths) {
        PdfObject* object = m_objects->GetObject(reference);
        try {
            if (object && object->IsDictionary())
                object->GetDictionary().AddKey(PdfName::KeyLength, length);
        } catch (const PdfError&) {
        }
    }
    // A rebuilt document's encrypted streams may be damaged too.
    if (m_reconstructed && m_parser->GetEncrypt())
        DecryptDamagedStreams(*this);
}

void PdfInput::OpenAndRead(const InputView& view, const std::optional<std::string>& password)
{
    Open(view);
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
    health.pages = CountPages(*m_objects, Trailer());
    health.lostReferences = CountLostReferences(*m_objects, Trailer());
    return health;
}

bool PdfInput::Reconstruct(const std::optional<std::string>& password)
{
    std::optional<ReconstructedXref> rebuilt = ReconstructXref(*m_input, ReconstructionOptions{});
    if (!rebuilt)
        return false;
    if (rebuilt->encryption)
        m_encryptionDictionaries[rebuilt->encryptionReference] = std::move(rebuilt->encryption);
    m_streamLengths = std::move(rebuilt->streamLengths);
    m_reconstructed = true;
    m_trailerLost = !rebuilt->trailerSurvived;
    OpenAndRead(rebuilt->view, password);
    return true;
}

// The file's own table loses objects or pages: a rebuilt one is used when
// it keeps the pages and loses less.
void PdfInput::ReconstructIfBetter(const std::optional<std::string>& password)
{
    if (m_recovery == Recovery::Off || m_reconstructed)
        return;
    const Health own = Assess();
    if (own.pages && own.lostReferences == 0)
        return;
    try {
        if (Reconstruct(password)) {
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
    m_reconstructed = false;
    m_trailerLost = false;
    m_streamLengths.clear();
    OpenAndRead(m_fileView, password);
}

// A rebuilt document must have every page its page tree declares and the
// content of each; content that is there but does not decode is carried
// through as it is, unless it may still be encrypted.
void PdfInput::CheckRecoveredPages()
{
    // A damaged /UE or /OE gives a wrong key that the password still opens.
    const bool keyDoubtful = Encryption() && !FileKeyConfirmed(*Encryption());
    if (!m_reconstructed && !keyDoubtful)
        return;
    const std::optional<long> pages = CountPages(*m_objects, Trailer());
    const std::optional<long> declared = DeclaredPageCount(*m_objects, Trailer());
    if (pages && declared && *declared > *pages)
        throw Refused{ReadResult::Unreadable}; // pages lost in the damaged file
    if (pages && !PageContentsPresent(*m_objects, Trailer()))
        throw Refused{ReadResult::Unreadable}; // page content lost
    // Without a trailer and with no encryption found, content may be
    // encrypted with a dictionary the damage took away; with a doubtful key,
    // it was decrypted with the wrong one. (Up to revision 4 the password
    // check itself confirms the key.)
    const bool encryptionMayBeLost = m_trailerLost && !Encryption();
    if (pages && (encryptionMayBeLost || keyDoubtful) && !PageContentsDecode(*m_objects, Trailer()))
        throw Refused{ReadResult::Unreadable}; // page content damaged
}

void PdfInput::ReadAsStored(const PdfObject& encryptionDictionary)
{
    std::optional<ReconstructedXref> rebuilt = ReconstructXref(*m_input, ReconstructionOptions{true});
    if (!rebuilt)
        throw Refused{ReadResult::Unreadable}; // no catalog found
    m_streamLengths = std::move(rebuilt->streamLengths);
    m_reconstructed = true;
    OpenAndRead(rebuilt->view, std::nullopt);
    // Read as an ordinary object now; it has no place in a copy.
    for (const auto& [reference, dictionary] : m_encryptionDictionaries)
        if (dictionary.get() == &encryptionDictionary)
            delete m_objects->RemoveObject(reference, false);
    m_embeddedFilesKey.reset(PdfEncrypt::CreatePdfEncrypt(&encryptionDictionary));
    m_embeddedFilesEncrypted = SettingsOf(encryptionDictionary).embeddedFilesEncrypted;
    Authenticate("");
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
        if (e.GetError() == ePdfError_UnsupportedFilter || e.GetError() == ePdfError_InvalidEncryptionDict)
            return ReadResult::Unsupported;
    }
    if (refusal != ReadResult::Unreadable)
        return refusal;
    // Failed parses are also down to an encryption PoDoFo cannot handle.
    const std::optional<EncryptionSettings> settings = ReadEncryptionSettings(*this);
    return settings && settings->streamFiltersUnsupported ? ReadResult::Unsupported : ReadResult::Unreadable;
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
    PdfError::EnableLogging(false);
    PdfError::EnableDebug(false);
    PreflightResult preflight = CheckBeforeParsing(*m_input);
    if (!preflight.safe)
        throw Refused{ReadResult::Unreadable}; // it would crash the parser
    m_encryptionDictionaries.merge(preflight.encryptionDictionaries);
    if (m_recovery == Recovery::Allowed)
        for (const auto& [reference, dictionary] : m_encryptionDictionaries)
            if (SettingsOf(*dictionary).onlyEmbeddedFilesEncrypted)
                return ReadAsStored(*dictionary);
    try {
        ParseOpened();
    } catch (const PdfError& e) {
        if (e.GetError() == ePdfError_InvalidPassword || m_recovery == Recovery::Off)
            throw;
        try {
            if (!Reconstruct(std::nullopt))
                throw e;
        } catch (const PdfError& rebuilt) {
            if (rebuilt.GetError() == ePdfError_InvalidPassword)
                throw;
            throw e;
        }
        CheckRecoveredPages();
        return;
    }
    ReconstructIfBetter(std::nullopt);
    CheckRecoveredPages();
}

void PdfInput::Authenticate(const std::string& password)
{
    if (m_embeddedFilesKey) {
        const PdfObject* id = Trailer().GetDictionary().GetKey(PdfName("ID"));
        const PdfString identifier = id && id->IsArray() && !id->GetArray().empty() &&
                                             (id->GetArray()[0].IsString() || id->GetArray()[0].IsHexString())
                                         ? id->GetArray()[0].GetString()
                                         : PdfString("");
        if (!m_embeddedFilesKey->Authenticate(password, identifier))
            throw Refused{ReadResult::PasswordNeeded};
        DecryptStoredStreams(*m_objects, *m_embeddedFilesKey, m_embeddedFilesEncrypted);
        CheckRecoveredPages();
        return;
    }
    ReadWithPassword(password);
    ReconstructIfBetter(password);
    CheckRecoveredPages();
}

const PdfEncrypt* PdfInput::Encryption() const
{
    return m_embeddedFilesKey ? m_embeddedFilesKey.get() : m_parser->GetEncrypt();
}

const PdfObject* PdfInput::EncryptionDictionary(const PdfReference& reference) const
{
    const auto found = m_encryptionDictionaries.find(reference);
    return found == m_encryptionDictionaries.end() ? nullptr : found->second.get();
}

std::unique_ptr<std::istream> PdfInput::OpenReadStream() const
{
    return m_input->Open(m_view);
}

} // namespace heslovna
