// Why a file was not written, and what the user is told about it.
#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace heslovna {

enum class Failure
{
    EmptyPassword,          // protecting with an empty password (the batch refuses it)
    PasswordNotAscii,       // AES-128 takes printable ASCII only
    PasswordRejected,       // SASLprep refuses a character of an AES-256 password
    PasswordInvisibleCharacter, // SASLprep would drop it or make it a plain space
    PasswordSpecialCharacter,   // SASLprep would turn it into another character
    UnsupportedRequest,     // a protection the program does not write
    AlreadyProtected,       // the input to protect needs a password itself
    WrongPassword,
    Unreadable,             // damaged, not a PDF, or not a readable file
    NotSaved,               // protecting: writing, reading back or renaming failed
    NotDecrypted,           // removing: an encryption beyond reach, or saving failed
    SignedDocumentDeclined, // the signed-document policy said no; it spoke for itself
    InputChanged,           // the input was written to while it was read
    OutOfMemory,            // the computer ran out of memory while the file was read or written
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
    FileResult(Failure failure, std::error_code systemReason = {})
        : m_failure(failure), m_systemReason(systemReason)
    {
    }

    bool IsWritten() const { return !m_failure; }
    // Only for a result that is not IsWritten().
    Failure Reason() const { return *m_failure; }
    // What the system reported when saving failed (a read-only folder, a
    // full disk, a name the file system refused); empty otherwise.
    std::error_code SystemReason() const { return m_systemReason; }

private:
    FileResult() = default;

    std::optional<Failure> m_failure;
    std::error_code m_systemReason;
};

// The system's reason for a failed save in words, in Czech where it is one
// the user can act on.
std::string SystemReasonText(std::error_code reason);

// A failure's text with the system's reason added, for the command line:
// a save that failed for a reason of the system says so, and not that the
// encryption may be unsupported. Empty when nothing is shown.
std::string TextWithSystemReason(const FileResult& result);

} // namespace heslovna
