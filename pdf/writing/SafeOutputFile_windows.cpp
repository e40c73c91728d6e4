// The output file on Windows: a short-named temporary file in the target's
// folder, moved into place with MoveFileExW.
//
// While it is being written the file is marked for deletion, so that the
// system removes it even if the process dies; the mark is lifted and the
// file closed once the data is on disk, because the read-back opens it by
// name. A file in the way at the target is replaced only when that was
// agreed; a target held open by another program (a PDF reader) makes the
// move fail and leaves both files as they were.
#include "SafeOutputFilePlatform.h"

#include "security/SecureRandom.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <windows.h>

#include <aclapi.h>

namespace heslovna {

namespace {

[[noreturn]] void ThrowWindowsError(DWORD error, const char* what)
{
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        throw std::system_error(std::make_error_code(std::errc::file_exists), what);
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

[[noreturn]] void ThrowLastError(const char* what)
{
    ThrowWindowsError(GetLastError(), what);
}

std::wstring TemporaryName()
{
    unsigned char random[6];
    FillSecureRandom(random, sizeof random);
    wchar_t name[32];
    std::swprintf(name, 32, L".heslovna-%02x%02x%02x%02x%02x%02x.tmp", random[0], random[1], random[2], random[3],
                  random[4], random[5]);
    return name;
}

bool MarkForDeletion(HANDLE file, bool deleteOnClose)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Gives the file the explicit access rules of the file it was made from (the
// inherited ones come from the folder, which both share): the output is never
// more open than the input.
void CopyAccessRules(const std::filesystem::path& file, const std::filesystem::path& from)
{
    if (from.empty())
        return;
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &rules, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        ThrowWindowsError(error, "read access rules");
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                       ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    error = SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT, what, nullptr, nullptr, rules,
                                  nullptr);
    LocalFree(descriptor);
    if (error != ERROR_SUCCESS)
        ThrowWindowsError(error, "set access rules");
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
        // DELETE access for the deletion mark; nobody else may write or delete.
        state.file = CreateFileW(state.temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (state.file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            ThrowLastError("create");
    }
    if (state.file == INVALID_HANDLE_VALUE)
        ThrowLastError("create");
    if (!MarkForDeletion(state.file, true)) {
        const DWORD error = GetLastError();
        state.Close();
        DeleteFileW(state.temporary.c_str());
        ThrowWindowsError(error, "mark for deletion");
    }
}

PlatformOutputFile::~PlatformOutputFile()
{
    State& state = *m_state;
    // Still marked: closing deletes it. Otherwise it is deleted by name.
    state.Close();
    if (!state.placed)
        DeleteFileW(state.temporary.c_str());
}

long long PlatformOutputFile::Write(const char* data, std::size_t length)
{
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(length > 0x40000000 ? 0x40000000 : length);
    if (!WriteFile(m_state->file, data, chunk, &written, nullptr)) {
        const DWORD error = GetLastError();
        errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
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

void PlatformOutputFile::FlushToDisk()
{
    State& state = *m_state;
    if (!FlushFileBuffers(state.file))
        ThrowLastError("flush");
    // The read-back opens the file by name: that needs the deletion mark
    // lifted and no handle of ours with DELETE access left open. From here
    // on the destructor deletes it by name.
    if (!MarkForDeletion(state.file, false))
        ThrowLastError("unmark for deletion");
    state.Close();
}

std::filesystem::path PlatformOutputFile::ReadBackPath() const
{
    return m_state->temporary;
}

void PlatformOutputFile::PutInPlace()
{
    State& state = *m_state;
    state.Close();
    CopyAccessRules(state.temporary, state.request.permissionsFrom);
    // Without MOVEFILE_REPLACE_EXISTING a file that appeared meanwhile stays
    // (ERROR_ALREADY_EXISTS); with it, a target another program holds open
    // fails with a sharing violation or access denied, and nothing changes.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (state.request.replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(state.temporary.c_str(), state.request.target.c_str(), flags))
        ThrowLastError("move");
    state.placed = true;
}

} // namespace heslovna
