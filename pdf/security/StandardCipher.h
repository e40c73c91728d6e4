// The cryptography of the standard security handler that the writer and
// the readers share: OpenSSL's algorithms fetched once, digests, AES in CBC
// mode, and the key each object is encrypted with.
#pragma once

#include <openssl/evp.h>
#include <podofo/podofo.h>

#include <cstdint>
#include <vector>

namespace heslovna::standard_cipher {

using Bytes = std::vector<unsigned char>;

// Fetched once: OpenSSL 3 would look each one up on every use of
// EVP_sha256() and friends, which dominates the revision 6 hash.
struct Algorithms
{
    EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD* sha384 = EVP_MD_fetch(nullptr, "SHA384", nullptr);
    EVP_MD* sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_CIPHER* aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    EVP_CIPHER* aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    Algorithms(const Algorithms&) = delete;
    Algorithms& operator=(const Algorithms&) = delete;
    Algorithms() = default;
    ~Algorithms();
};

// Throws PoDoFo::PdfError when OpenSSL lacks one of them.
const Algorithms& Fetched();

[[noreturn]] void CryptoFailure(const char* what);

Bytes Digest(const EVP_MD* md, const Bytes& data);

// The low `bytes` bytes of `value`, least significant first.
Bytes LittleEndian(uint32_t value, size_t bytes);

// AES in CBC mode with a 16- or 32-byte key; `pad` selects PKCS#7 padding.
Bytes AesCbcEncrypt(const unsigned char* key, size_t keyLength, const unsigned char* iv, const unsigned char* in,
                    size_t length, bool pad);

struct AesDecrypted
{
    Bytes plain;
    // The data was whole blocks ending in valid PKCS#7 padding (removed).
    // Without it the data was damaged, or never encrypted.
    bool padded = false;
};

// Decrypts `stored`: the initialisation vector, then whole blocks; bytes
// beyond the last whole block are left out. Only the vector: empty.
AesDecrypted AesCbcDecrypt(const Bytes& key, const unsigned char* stored, size_t length);

// The key one object's strings and streams are encrypted with: for
// revisions 5 and 6 the file key itself, before them MD5 of the file key,
// the object's number and generation (and "sAlT" for AES), at most 16
// bytes (ISO 32000-1, algorithm 1).
Bytes ObjectKey(const Bytes& fileKey, const PoDoFo::PdfReference& reference, int revision, bool aes);

} // namespace heslovna::standard_cipher
