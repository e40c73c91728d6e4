// The cryptography of the standard security handler that the writer and
// the readers share: OpenSSL's algorithms fetched once, digests, AES in CBC
// mode, and the key each object is encrypted with.
#pragma once

#include <openssl/evp.h>
#include <podofo/podofo.h>

#include <cstdint>
#include <string>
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
// The first form writes to `out`, which must have room for `length` + 16
// bytes, and returns how many it wrote.
size_t AesCbcEncryptInto(const unsigned char* key, size_t keyLength, const unsigned char* iv, const unsigned char* in,
                         size_t length, bool pad, unsigned char* out);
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

// Decrypts whole blocks that carry no padding (the wrapped file key, /Perms).
Bytes AesCbcDecryptBlocks(const Bytes& key, const unsigned char* iv, const unsigned char* in, size_t length);

// Whether `stored` (the initialisation vector, then whole blocks with
// PKCS#7 padding) decrypts to exactly `plain`.
bool AesCbcDecryptsTo(const unsigned char* key, size_t keyLength, const unsigned char* stored, size_t storedLength,
                      const unsigned char* plain, size_t plainLength);

// A password's first 32 bytes padded with the standard padding string
// (ISO 32000-1, algorithm 2 step a).
Bytes PadPassword(const std::string& password);

// RC4, which revisions 2 to 4 use to compute /O and /U.
Bytes Rc4(const Bytes& key, const Bytes& data);

// RC4 over data that comes in pieces (a stream read a slice at a time).
class Rc4Stream
{
public:
    explicit Rc4Stream(const Bytes& key);
    void Apply(unsigned char* data, size_t length);

private:
    unsigned char m_state[256];
    size_t m_i = 0;
    size_t m_j = 0;
};

// Revision 4: /O from the padded owner and user passwords (algorithm 3).
Bytes OwnerEntryR4(const Bytes& paddedOwner, const Bytes& paddedUser);
// Revision 4: the 16-byte file key from the padded user password, /O, /P
// and the first file identifier (algorithm 2).
Bytes FileKeyR4(const Bytes& paddedUser, const Bytes& ownerEntry, int32_t permissions, const Bytes& firstId);
// Revision 4: the first 16 bytes of /U for a file key (algorithm 5).
Bytes UserHashR4(const Bytes& fileKey, const Bytes& firstId);

// Revision 6 password hash (ISO 32000-2, 7.6.4.3.4, algorithm 2.B); `userEntry`
// is empty for the user password, /U for the owner password.
Bytes HashR6(const Bytes& password, const Bytes& salt, const Bytes& userEntry);

// The key one object's strings and streams are encrypted with: for
// revisions 5 and 6 the file key itself, before them MD5 of the file key,
// the object's number and generation (and "sAlT" for AES), at most 16
// bytes (ISO 32000-1, algorithm 1).
Bytes ObjectKey(const Bytes& fileKey, const PoDoFo::PdfReference& reference, int revision, bool aes);

// Whether PoDoFo's handler encrypts with AES (128 or 256 bits): its
// streams and strings then begin with a 16-byte initialisation vector.
bool IsAes(const PoDoFo::PdfEncrypt& handler);

} // namespace heslovna::standard_cipher
