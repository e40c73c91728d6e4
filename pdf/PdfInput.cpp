/*
 * Opens a PDF for PoDoFo through a stream that can continue past the end of the file with bytes
 * held in memory. The constructor prepares that stream, Parse checks the file and reads it, and
 * SetPassword completes the reading when Parse reported that a password is needed. Encryption
 * dictionaries found before parsing are collected in one map, from which RestoreHandlerStrings
 * corrects PoDoFo's handler. Both successful paths end with the same clean-up of the object list.
 */
#include "PdfInput.h"

#include "PreflightScan.h"
#include "ObjectListRepair.h"

#include "TrailerBridge.h"
#include "HandlerStrings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

using namespace PoDoFo;

namespace {

// The file's bytes, optionally followed by bytes that exist only in memory.
// It also keeps the read position itself: PoDoFo asks for it after nearly
// every token, and a file stream would ask the system each time.
class AppendedStreamBuffer : public std::streambuf
{
public:
    AppendedStreamBuffer(const std::filesystem::path& path, std::string suffix)
        : m_suffix(std::move(suffix)), m_buffer(1 << 16)
    {
        if (!m_file.open(path, std::ios::in | std::ios::binary))
            throw std::system_error(errno ? errno : EIO, std::generic_category(), "open");
        m_fileSize = static_cast<long long>(std::filesystem::file_size(path));
    }

protected:
    int_type underflow() override
    {
        // Steps past the block just used up. After a seek the pointers are null, the difference is
        // 0 and m_start already holds the target. At the end m_start rests on the total, so
        // repeated calls keep returning eof.
        m_start += egptr() - eback();
        const long long total = m_fileSize + static_cast<long long>(m_suffix.size());
        if (m_start >= total) {
            setg(nullptr, nullptr, nullptr);
            return traits_type::eof();
        }
        size_t length = 0;
        if (m_start < m_fileSize) {
            m_file.pubseekpos(m_start, std::ios::in);
            // A block stops where the file's own bytes end and never mixes in the suffix. With a
            // 100000-byte file, a 500-byte suffix and full reads, blocks start at 0, at 65536
            // (34464 bytes) and at 100000 (500 bytes).
            const auto wanted = static_cast<std::streamsize>(std::min<long long>(m_buffer.size(), m_fileSize - m_start));
            length = static_cast<size_t>(m_file.sgetn(m_buffer.data(), wanted));
            if (length == 0) {
                setg(nullptr, nullptr, nullptr);
                return traits_type::eof();
            }
        } else {
            const size_t from = static_cast<size_t>(m_start - m_fileSize);
            length = std::min(m_buffer.size(), m_suffix.size() - from);
            std::memcpy(m_buffer.data(), m_suffix.data() + from, length);
        }
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + length);
        return traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        const long long current = m_start + (gptr() - eback());
        const long long total = m_fileSize + static_cast<long long>(m_suffix.size());
        const long long target = dir == std::ios_base::beg ? offset : dir == std::ios_base::cur ? current + offset
                                                                                                 : total + offset;
        // The total itself is a valid target: a read from there gives eof.
        if (target < 0 || target > total)
            return pos_type(off_type(-1));
        // A position query arrives as offset 0 from the current position and usually ends here, so
        // it costs no system call and keeps the buffered bytes.
        if (eback() && target >= m_start && target < m_start + (egptr() - eback())) {
            setg(eback(), eback() + (target - m_start), egptr()); // within the buffer: no reading
            return pos_type(target);
        }
        // Nothing is read yet; the null pointers make the next read call underflow, which loads
        // the block starting at the target.
        m_start = target;
        setg(nullptr, nullptr, nullptr);
        return pos_type(target);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override
    {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    std::filebuf m_file;
    long long m_fileSize = 0;
    std::string m_suffix;
    std::vector<char> m_buffer;
    long long m_start = 0; // file position of eback()
};

} // namespace

PdfInput::PdfInput(const std::filesystem::path& path)
    : m_path(path), m_parser(&m_objects)
{
    m_objects.SetAutoDelete(true);
    std::error_code error;
    // For a directory the check is false without an error being set, so a code is supplied to keep
    // the exception meaningful.
    if (!std::filesystem::is_regular_file(path, error))
        throw std::system_error(error ? error : std::make_error_code(std::errc::invalid_argument), "not a file");
    std::string suffix;
    if (std::optional<TrailerBridge> bridge = BridgeForDistantTrailer(path)) {
        // Stored under its reference so that EncryptionDictionary finds it like one read from the
        // file itself.
        if (bridge->encryption)
            m_encryptionDictionaries[bridge->encryptionReference] = std::move(bridge->encryption);
        suffix = std::move(bridge->suffix);
    }
    m_buffer = std::make_unique<AppendedStreamBuffer>(path, std::move(suffix));
    m_file = std::make_unique<std::istream>(m_buffer.get());
}

void PdfInput::Parse()
{
    // PdfRefCountedInputDevice takes ownership of the device, not of the stream.
    PdfError::EnableLogging(false);
    PdfError::EnableDebug(false);
    PreflightResult preflight = CheckBeforeParsing(m_path);
    if (!preflight.safe)
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidDataType, "would crash the parser");
    // merge keeps entries already present, so for the same reference the dictionary from the
    // bridge wins over the one from the preflight.
    m_encryptionDictionaries.merge(preflight.encryptionDictionaries);
    try {
        m_parser.ParseFile(PdfRefCountedInputDevice(new PdfInputDevice(m_file.get())), true);
    } catch (const PdfError& e) {
        // PoDoFo tried the empty password with the handler strings and the
        // identifier as it read them; with their exact bytes it may open.
        if (e.GetError() != ePdfError_InvalidPassword || !RestoreHandlerStrings())
            throw;
        // SetPassword does the object list clean-up itself, hence the return right after it. A
        // failure here leaves Parse as an exception, as the first attempt would have.
        SetPassword("");
        return;
    }
    RemoveDuplicateObjects(m_objects);
    RemoveFreeEntriesInUse(m_objects);
}

bool PdfInput::RestoreHandlerStrings()
{
    auto* handler = const_cast<PdfEncrypt*>(m_parser.GetEncrypt());
    if (!handler)
        return false;
    const PdfObject* reference = Trailer().GetDictionary().GetKey(PdfName("Encrypt"));
    // An /Encrypt value written directly in the trailer serves as the dictionary itself; a
    // reference is looked up among those collected before parsing.
    const PdfObject* dictionary = reference && reference->IsReference() ? EncryptionDictionary(reference->GetReference())
                                                                        : reference;
    bool changed = dictionary && RestoreExactHandlerStrings(*handler, *dictionary);
    // Uses |= rather than || so that the identifier is compared even when the handler strings have
    // already changed.
    changed |= ExactDocumentId(const_cast<PdfObject&>(Trailer())).Changed();
    return changed;
}

void PdfInput::SetPassword(const std::string& password)
{
    {
        // The block limits the exact identifier's lifetime to the password attempt. If the attempt
        // throws, the clean-up below is skipped.
        const ExactDocumentId identifier(const_cast<PdfObject&>(Trailer()));
        m_parser.SetPassword(password);
    }
    RemoveDuplicateObjects(m_objects);
    RemoveFreeEntriesInUse(m_objects);
}

const PdfObject* PdfInput::EncryptionDictionary(const PdfReference& reference) const
{
    const auto found = m_encryptionDictionaries.find(reference);
    // The map keeps ownership, so the pointer must not outlive this PdfInput.
    return found == m_encryptionDictionaries.end() ? nullptr : found->second.get();
}
