/*
 * Pulls encrypted bytes from another input stream, decrypts them by RC4 or AES in slices of 64
 * KiB, and hands out the plain bytes in whatever portions the caller asks for. Read copies from
 * `m_plain` and calls DecryptNextSlice once that is used up; the stored bytes come in through
 * ReadStored. For AES, AesState carries bytes from one slice to the next, and FinishAes judges the
 * padding when the input is drained. The damage flag is therefore settled only after Read has
 * reached the end.
 */
#include "DecryptingInputStream.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr size_t kSlice = 1 << 16;
constexpr size_t kBlock = 16;

[[noreturn]] void DamagedStream()
{
    PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidStream, "encrypted stream data damaged");
}

} // namespace

struct DecryptingInputStream::AesState
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
    standard_cipher::Bytes key;
    bool started = false;
    // Stored bytes short of a whole block, kept for the next slice.
    standard_cipher::Bytes partial;
    // The last decrypted block: it carries the padding, known only at the end.
    standard_cipher::Bytes lastBlock;
};

// `stored` is kept by reference and must outlive this object, while an AES key is copied until the
// first slice needs it. A negative length counts as no data.
DecryptingInputStream::DecryptingInputStream(PdfInputStream& stored, pdf_long storedLength, CryptMethod method,
                                             const standard_cipher::Bytes& key, DamagedData damaged)
    : m_stored(stored)
    , m_storedLeft(std::max<pdf_long>(storedLength, 0))
    , m_onDamage(damaged)
{
    if (method == CryptMethod::Rc4) {
        m_rc4.emplace(key);
    } else {
        m_aes = std::make_unique<AesState>();
        m_aes->key = key;
        if (!m_aes->context)
            standard_cipher::CryptoFailure("AES decryption failed");
    }
}

// Defined here, where AesState is a complete type, because its unique_ptr must be able to delete
// it.
DecryptingInputStream::~DecryptingInputStream() = default;

size_t DecryptingInputStream::ReadStored(unsigned char* into, size_t wanted)
{
    size_t got = 0;
    // One read may give less than asked, so it repeats; a result below `wanted` means that the
    // data has ended.
    while (got < wanted && m_storedLeft > 0) {
        const auto asked = static_cast<pdf_long>(std::min<size_t>(wanted - got, static_cast<size_t>(m_storedLeft)));
        const pdf_long read = m_stored.Read(reinterpret_cast<char*>(into + got), asked);
        if (read <= 0) {
            m_storedLeft = 0; // the input ends before the data does
            break;
        }
        got += static_cast<size_t>(read);
        m_storedLeft -= read;
    }
    return got;
}

void DecryptingInputStream::DecryptNextSlice()
{
    // Room for the held block and a slice: at most 16 + 65536 bytes are decrypted, since up to 15
    // leftover bytes never add a block to a full slice.
    m_plain.resize(kSlice + 2 * kBlock);
    m_plainAt = 0;
    if (m_rc4) {
        m_plain.resize(ReadStored(m_plain.data(), kSlice));
        m_rc4->Apply(m_plain.data(), m_plain.size());
        m_finished = m_plain.empty();
        return;
    }
    AesState& aes = *m_aes;
    if (!aes.started) {
        unsigned char iv[kBlock];
        if (ReadStored(iv, kBlock) < kBlock) {
            // Not even a whole initialisation vector.
            if (m_onDamage == DamagedData::Refused)
                DamagedStream();
            m_damaged = true;
            m_plain.clear();
            m_finished = true;
            return;
        }
        const EVP_CIPHER* cipher = aes.key.size() == 16 ? standard_cipher::Fetched().aes128
                                                        : standard_cipher::Fetched().aes256;
        // OpenSSL's own padding is switched off so that FinishAes can judge the last block itself
        // and keep it when damage is tolerated.
        if (EVP_DecryptInit_ex(aes.context.get(), cipher, nullptr, aes.key.data(), iv) != 1 ||
            EVP_CIPHER_CTX_set_padding(aes.context.get(), 0) != 1)
            standard_cipher::CryptoFailure("AES decryption failed");
        aes.started = true;
    }
    standard_cipher::Bytes stored(aes.partial);
    stored.resize(aes.partial.size() + kSlice);
    stored.resize(aes.partial.size() + ReadStored(stored.data() + aes.partial.size(), kSlice));
    const size_t whole = stored.size() / kBlock * kBlock;
    aes.partial.assign(stored.begin() + static_cast<long>(whole), stored.end());
    // The previous slice's last block comes first: only the very last one
    // is held back for its padding.
    std::copy(aes.lastBlock.begin(), aes.lastBlock.end(), m_plain.begin());
    size_t plainLength = aes.lastBlock.size();
    int moved = 0;
    if (whole > 0 &&
        EVP_DecryptUpdate(aes.context.get(), m_plain.data() + plainLength, &moved, stored.data(), static_cast<int>(whole)) != 1)
        standard_cipher::CryptoFailure("AES decryption failed");
    plainLength += static_cast<size_t>(moved);
    // The call that drains the input still holds back a block, so the end shows one call later,
    // when no whole block is left. With 40 bytes after the vector, the first call decrypts 32,
    // gives out 16 and leaves 8 in `partial`; the second finds only those 8 and finishes with the
    // held 16.
    if (whole == 0 && m_storedLeft == 0) {
        m_plain.resize(plainLength);
        aes.lastBlock.clear();
        FinishAes();
        return;
    }
    const size_t held = std::min(plainLength, kBlock);
    aes.lastBlock.assign(m_plain.begin() + static_cast<long>(plainLength - held), m_plain.begin() + static_cast<long>(plainLength));
    m_plain.resize(plainLength - held);
}

// The data ended: `m_plain` holds the last block, which must end in valid
// PKCS#7 padding, with no stored bytes left over.
void DecryptingInputStream::FinishAes()
{
    m_finished = true;
    const bool partialLeft = !m_aes->partial.empty();
    const unsigned char padding = m_plain.empty() ? 0 : m_plain.back();
    bool valid = !partialLeft && !m_plain.empty() && padding >= 1 && padding <= kBlock && padding <= m_plain.size();
    for (size_t i = m_plain.size() - (valid ? padding : 0); valid && i < m_plain.size(); ++i)
        valid = m_plain[i] == padding;
    // A block ending in five bytes of value 5 leaves 11 bytes of data; sixteen bytes of value 16
    // leave none.
    if (valid) {
        m_plain.resize(m_plain.size() - padding);
        return;
    }
    // Only the initialisation vector: no data.
    if (m_plain.empty() && !partialLeft)
        return;
    if (m_onDamage == DamagedData::Refused)
        DamagedStream();
    m_damaged = true; // the whole blocks stay as they decrypt
}

pdf_long DecryptingInputStream::Read(char* buffer, pdf_long length, pdf_long*)
{
    pdf_long given = 0;
    while (given < length) {
        if (m_plainAt == m_plain.size()) {
            if (m_finished)
                break;
            // May yield nothing before the end, as when the only block decrypted is held back, so
            // the loop checks again.
            DecryptNextSlice();
            continue;
        }
        const size_t count = std::min(static_cast<size_t>(length - given), m_plain.size() - m_plainAt);
        std::memcpy(buffer + given, m_plain.data() + m_plainAt, count);
        m_plainAt += count;
        given += static_cast<pdf_long>(count);
    }
    return given;
}

} // namespace heslovna
