// The output file on Windows: a short-named temporary file in the target's
// folder, moved into place with MoveFileExW.
#include "SafeOutputFilePlatform.h"

#include "SecureRandom.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <windows.h>

namespace {

// Both codes for an existing name become the generic file_exists, so callers can test one
// condition: CreateFileW with CREATE_NEW reports the first, MoveFileExW the second.
[[noreturn]] void ThrowLastError(const char* what)
{
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        throw std::system_error(std::make_error_code(std::errc::file_exists), what);
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

std::wstring TemporaryName()
{
    unsigned char random[6];
    FillSecureRandom(random, sizeof random);
    wchar_t name[32];
    // The name takes 10 + 12 + 4 = 26 characters plus the terminator, which fits into 32.
    std::swprintf(name, 32, L".heslovna-%02x%02x%02x%02x%02x%02x.tmp", random[0], random[1], random[2], random[3],
                  random[4], random[5]);
    return name;
}

} // namespace

struct PlatformOutputFile::State
{
    OutputFileRequest request;
    std::filesystem::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    bool placed = false;

    void Close()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        // Resetting the handle makes a second call harmless: PutInPlace closes the file and the
        // destructor calls Close again.
        file = INVALID_HANDLE_VALUE;
    }
};

PlatformOutputFile::PlatformOutputFile(const OutputFileRequest& request)
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.request = request;
    const std::filesystem::path folder = request.target.parent_path();
    for (int attempt = 0; attempt < 16 && state.file == INVALID_HANDLE_VALUE; ++attempt) {
        state.temporary = folder / TemporaryName();
        state.file = CreateFileW(state.temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY, nullptr);
        // Only a taken name leads to another attempt. When the constructor throws, no file was
        // created, so there is none to delete.
        if (state.file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            ThrowLastError("create");
    }
    if (state.file == INVALID_HANDLE_VALUE)
        ThrowLastError("create");
}

PlatformOutputFile::~PlatformOutputFile()
{
    State& state = *m_state;
    // The handle does not share delete access, so the file must be closed before DeleteFileW can
    // remove it.
    state.Close();
    if (!state.placed)
        DeleteFileW(state.temporary.c_str());
}

long long PlatformOutputFile::Write(const char* data, std::size_t length)
{
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so one call writes at most 1 GiB. The caller has to go on
    // with the rest, using the returned count.
    const DWORD chunk = static_cast<DWORD>(length > 0x40000000 ? 0x40000000 : length);
    if (!WriteFile(m_state->file, data, chunk, &written, nullptr)) {
        // Translated to errno, because failures here are signalled by -1 rather than by an
        // exception.
        errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return written;
}

long long PlatformOutputFile::Seek(long long offset)
{
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(m_state->file, distance, nullptr, FILE_BEGIN)) {
        errno = EINVAL;
        return -1;
    }
    return offset;
}

// Needs the open handle, so it has to come before PutInPlace.
void PlatformOutputFile::FlushToDisk()
{
    if (!FlushFileBuffers(m_state->file))
        ThrowLastError("flush");
}

std::filesystem::path PlatformOutputFile::ReadBackPath() const
{
    return m_state->temporary;
}

void PlatformOutputFile::PutInPlace()
{
    State& state = *m_state;
    // An open handle without delete sharing would block the move.
    state.Close();
    // Without the replace flag, a target that exists by now makes the move fail instead of being
    // overwritten.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (state.request.replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(state.temporary.c_str(), state.request.target.c_str(), flags))
        ThrowLastError("move");
    // From here on the destructor leaves the file alone; after a failed move it still deletes the
    // temporary one.
    state.placed = true;
}
