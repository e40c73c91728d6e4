#include "StandInPassword.h"

#include "HandlerFields.h"
#include "security/StandardCipher.h"

#include <cstring>
#include <optional>

namespace heslovna {

using namespace PoDoFo;
using standard_cipher::Bytes;

namespace {

// SASLprep leaves it as it is; it is never written anywhere.
constexpr const char* kStandIn = "heslovna";

// The password hash of revision 5 (SHA-256) or 6.
Bytes Hash(int revision, const Bytes& password, const Bytes& salt, const Bytes& userEntry)
{
    if (revision >= 6)
        return standard_cipher::HashR6(password, salt, userEntry);
    Bytes input = password;
    input.insert(input.end(), salt.begin(), salt.end());
    input.insert(input.end(), userEntry.begin(), userEntry.end());
    return standard_cipher::Digest(standard_cipher::Fetched().sha256, input);
}

Bytes Part(const unsigned char* entry, size_t from, size_t length)
{
    return Bytes(entry + from, entry + from + length);
}

// The file key `password` opens as user or owner password; nothing when
// it opens neither.
std::optional<Bytes> FileKeyFor(PdfEncrypt& handler, const Bytes& password)
{
    const int revision = handler.GetRevision();
    const unsigned char* user = handler.*StandardFields::kU;
    const unsigned char* owner = handler.*StandardFields::kO;
    auto& sha = static_cast<PdfEncryptSHABase&>(handler);
    const Bytes zeroIv(16, 0);
    if (Hash(revision, password, Part(user, 32, 8), {}) == Part(user, 0, 32)) {
        const Bytes key = Hash(revision, password, Part(user, 40, 8), {});
        return standard_cipher::AesCbcDecryptBlocks(key, zeroIv.data(), sha.*Aes256Fields::kUE, 32);
    }
    const Bytes userEntry = Part(user, 0, 48);
    if (Hash(revision, password, Part(owner, 32, 8), userEntry) == Part(owner, 0, 32)) {
        const Bytes key = Hash(revision, password, Part(owner, 40, 8), userEntry);
        return standard_cipher::AesCbcDecryptBlocks(key, zeroIv.data(), sha.*Aes256Fields::kOE, 32);
    }
    return std::nullopt;
}

} // namespace

StandInPassword::StandInPassword(PdfEncrypt& handler, const std::string& password)
    : m_handler(handler), m_password(password)
{
    if (!IsAes256Handler(handler))
        return;
    const Bytes bytes(password.begin(), password.begin() + static_cast<long>(std::min<size_t>(password.size(), 127)));
    const std::optional<Bytes> fileKey = FileKeyFor(handler, bytes);
    if (!fileKey || fileKey->size() != 32)
        return;
    unsigned char* user = handler.*StandardFields::kU;
    unsigned char* userKey = static_cast<PdfEncryptSHABase&>(handler).*Aes256Fields::kUE;
    std::memcpy(m_user, user, sizeof m_user);
    std::memcpy(m_userKey, userKey, sizeof m_userKey);
    // The stand-in's entries are made by revision 5's hash (one SHA-256),
    // and the handler counts as revision 5 while it stands in: PoDoFo's
    // own revision-6 hash runs AES without the processor's instructions,
    // about a millisecond each time it authenticates. Both revisions
    // unwrap the same file key from /UE.
    m_revision = handler.GetRevision();
    handler.*StandardFields::kRevision = 5;
    const Bytes standIn(kStandIn, kStandIn + std::strlen(kStandIn));
    const Bytes hash = Hash(5, standIn, Part(user, 32, 8), {});
    const Bytes key = Hash(5, standIn, Part(user, 40, 8), {});
    const Bytes zeroIv(16, 0);
    const Bytes wrapped = standard_cipher::AesCbcEncrypt(key.data(), 32, zeroIv.data(), fileKey->data(), 32, false);
    std::memcpy(user, hash.data(), 32);
    std::memcpy(userKey, wrapped.data(), 32);
    m_password = kStandIn;
    m_standingIn = true;
}

StandInPassword::~StandInPassword()
{
    if (!m_standingIn)
        return;
    std::memcpy(m_handler.*StandardFields::kU, m_user, sizeof m_user);
    std::memcpy(static_cast<PdfEncryptSHABase&>(m_handler).*Aes256Fields::kUE, m_userKey, sizeof m_userKey);
    m_handler.*StandardFields::kRevision = m_revision;
}

} // namespace heslovna
