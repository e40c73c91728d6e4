// Our own implementation of the PDF standard security handler for writing:
// AES-128 (V4, revision 4) and AES-256 (V5, revision 6).
//
// PoDoFo 0.9.8 draws AES-256 file keys, salts and IVs from rand() seeded
// with time(NULL), and derives every AES-128 IV from the document ID, so the
// same IV repeats for all strings and streams of a file. Its concrete
// handler classes are not exported from the shared library. This class
// derives from the exported PdfEncrypt interface and takes every key, salt
// and IV from the operating system's CSPRNG, so it behaves alike with PoDoFo
// linked dynamically (Debian) or statically (the Windows build).
#pragma once

#include <podofo/podofo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace heslovna {

// How strongly the program protects a file: the two settings a user can
// choose.
enum class Strength { Aes128, Aes256 };

namespace standard_security {

// Creates the handler. Passwords are the bytes to hash: printable ASCII for
// AES-128, for AES-256 UTF-8 as PrepareAes256Password() gives it.
// `permissions` is a set of PoDoFo's ePdfPermissions_* flags.
std::unique_ptr<PoDoFo::PdfEncrypt> Create(const std::string& userPassword, const std::string& ownerPassword,
                                           int permissions, Strength strength);

// What a handler made by Create() generated for its document: the file key
// and, for AES-256, the key /UE wraps it with. Used to check the written
// copy without deriving them from the password again.
struct HandlerKeys
{
    std::vector<unsigned char> fileKey;
    std::vector<unsigned char> userWrapKey;
};

// Nothing for a handler Create() did not make.
std::optional<HandlerKeys> KeysOf(const PoDoFo::PdfEncrypt& handler);

// The password as the AES-256 handler hashes it (SASLprep, at most 127
// bytes); nothing when SASLprep refuses it.
std::optional<std::string> PrepareAes256Password(const std::string& utf8Password);

} // namespace standard_security

} // namespace heslovna
