/*
 * Puts a file's own bytes back where PoDoFo's reading of a string changed them, in a built
 * security handler and in the trailer's first identifier. The handler's protected arrays are
 * written and compared in place, through the member pointers of HandlerFields.h. Restoring skips
 * an entry that is too short for its field, while HandlerReadFrom() compares as many bytes as the
 * entry has. ExactDocumentId changes the trailer when it is built and undoes that when it is
 * destroyed, so the trailer must outlive it.
 */
#include "HandlerStrings.h"

#include "HandlerFields.h"
#include "security/ExactString.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace heslovna {

using namespace PoDoFo;

namespace {

// The entry's exact bytes when it has `length` of them; empty otherwise.
std::string EntryBytes(const PdfDictionary& dictionary, const char* key, size_t length)
{
    const PdfObject* entry = dictionary.GetKey(PdfName(key));
    if (!entry || !(entry->IsString() || entry->IsHexString()))
        return {};
    std::string bytes = exact_string::BytesOf(entry->GetString(), length);
    return bytes.size() < length ? std::string() : bytes;
}

// An entry that is absent, no string or too short leaves the field alone, so memcpy never reads
// past the bytes. Bytes that already agree give false too.
bool Restore(unsigned char* field, size_t length, const PdfDictionary& dictionary, const char* key)
{
    const std::string bytes = EntryBytes(dictionary, key, length);
    if (bytes.empty() || std::memcmp(field, bytes.data(), length) == 0)
        return false;
    std::memcpy(field, bytes.data(), length);
    return true;
}

} // namespace

bool RestoreExactHandlerStrings(PdfEncrypt& handler, const PdfObject& dictionary)
{
    if (!dictionary.IsDictionary())
        return false;
    const PdfDictionary& entries = dictionary.GetDictionary();
    const bool aes256 = handler.GetRevision() >= 5;
    const size_t passwordEntry = aes256 ? 48 : 32;
    bool changed = Restore(handler.*StandardFields::kO, passwordEntry, entries, "O");
    // |= still makes the call when changed is already true; || would leave the later entries
    // unrestored.
    changed |= Restore(handler.*StandardFields::kU, passwordEntry, entries, "U");
    // The cast holds only for PoDoFo's AES-256 handlers, so the algorithm is checked besides the
    // revision.
    if (aes256 && IsAes256Handler(handler)) {
        auto& sha = static_cast<PdfEncryptSHABase&>(handler);
        changed |= Restore(sha.*Aes256Fields::kOE, 32, entries, "OE");
        changed |= Restore(sha.*Aes256Fields::kUE, 32, entries, "UE");
        changed |= Restore(sha.*Aes256Fields::kPerms, 16, entries, "Perms");
    }
    return changed;
}

bool HandlerReadFrom(const PdfEncrypt& handler, const PdfObject& dictionary)
{
    if (!dictionary.IsDictionary())
        return false;
    const size_t passwordEntry = handler.GetRevision() >= 5 ? 48 : 32;
    auto& fields = const_cast<PdfEncrypt&>(handler);
    for (const auto& [field, key] : {std::pair{fields.*StandardFields::kO, "O"}, std::pair{fields.*StandardFields::kU, "U"}}) {
        const PdfObject* entry = dictionary.GetDictionary().GetKey(PdfName(key));
        if (!entry || !(entry->IsString() || entry->IsHexString()))
            return false;
        // A short entry (some producers cut trailing bytes) fills the field's start.
        const std::string bytes = exact_string::BytesOf(entry->GetString(), passwordEntry);
        if (std::memcmp(field, bytes.data(), std::min(bytes.size(), passwordEntry)) != 0)
            return false;
    }
    return true;
}

ExactDocumentId::ExactDocumentId(PdfObject& trailer)
{
    if (!trailer.IsDictionary())
        return;
    PdfObject* ids = trailer.GetDictionary().GetKey(PdfName("ID"));
    if (!ids || !ids->IsArray() || ids->GetArray().empty())
        return;
    PdfObject& first = ids->GetArray()[0];
    if (!(first.IsString() || first.IsHexString()) || !first.GetString().IsUnicode())
        return;
    // Points into the trailer's /ID array, which must not be replaced or resized while this object
    // lives.
    m_first = &first;
    m_original = first.GetString();
    first = PdfObject(exact_string::ForHandler(exact_string::BytesOf(*m_original)));
}

ExactDocumentId::~ExactDocumentId()
{
    if (m_first && m_original)
        *m_first = PdfObject(*m_original);
}

} // namespace heslovna
