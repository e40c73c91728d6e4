// Why a file was not written, and what the user is told about it.
#pragma once

#include <optional>

namespace heslovna {

enum class Failure
{
    EmptyPassword,          // protecting with an empty password (the batch refuses it)
    PasswordNotAscii,       // AES-128 takes printable ASCII only
    PasswordRejected,       // SASLprep refuses a character of an AES-256 password
    UnsupportedRequest,     // a protection the program does not write
    AlreadyProtected,       // the input to protect needs a password itself
    WrongPassword,
    Unreadable,             // damaged, not a PDF, or not a readable file
    NotSaved,               // protecting: writing, reading back or renaming failed
    NotDecrypted,           // removing: an encryption beyond reach, or saving failed
    SignedDocumentDeclined, // the signed-document policy said no; it spoke for itself
};

struct FailureMessage
{
    // UTF-8; both null when nothing is shown.
    const char* text;
    const char* caption;
};

FailureMessage MessageFor(Failure failure);

// What one per-file routine did: wrote the output, or stopped for a reason
// and left no output behind.
class FileResult
{
public:
    static FileResult Written() { return FileResult(); }
    FileResult(Failure failure)
        : m_failure(failure)
    {
    }

    bool IsWritten() const { return !m_failure; }
    // Only for a result that is not IsWritten().
    Failure Reason() const { return *m_failure; }

private:
    FileResult() = default;

    std::optional<Failure> m_failure;
};

} // namespace heslovna
