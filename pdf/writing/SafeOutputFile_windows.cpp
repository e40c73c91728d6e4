// The output file on Windows: a temporary file with a recognisable name in
// the target's folder, renamed into place through its own handle.
//
// It is created readable by its owner only and shared with nobody, and is
// marked for deletion while it is written, so that the system removes it
// even if the process dies. The read-back opens it by name, which needs the
// mark lifted and no handle with DELETE access open: for that phase it is
// held open for reading only, so nobody can change, rename or delete it, and
// a run killed then leaves it to the next run in that folder, which deletes
// every such file that no process holds open. After the read-back it is
// reopened for renaming, checked to be the same file, given the input's
// access rules (a file system without any, such as FAT, keeps it as it is)
// and renamed through that handle. A file in the way at the target is
// replaced only when that was agreed; a target held open by another program
// (a PDF reader) makes the rename fail and leaves both files as they were.
#include "SafeOutputFilePlatform.h"

#include "StaleTemporarySweep.h"
#include "TemporaryName.h"

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <string>
#include <system_error>
#include <vector>

#include <windows.h>

#include <aclapi.h>

namespace heslovna {

namespace {

// The system's reasons a user can act on, as portable conditions.
std::error_code CodeFor(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_ACCESS_DENIED:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    case ERROR_INVALID_NAME:
        return std::make_error_code(std::errc::invalid_argument);
    case ERROR_SHARING_VIOLATION:
        return std::make_error_code(std::errc::device_or_resource_busy);
    default:
        return std::error_code(static_cast<int>(error), std::system_category());
    }
}

[[noreturn]] void ThrowWindowsError(DWORD error, const char* what)
{
    throw std::system_error(CodeFor(error), what);
}

[[noreturn]] void ThrowLastError(const char* what)
{
    ThrowWindowsError(GetLastError(), what);
}

class Handle
{
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (Valid())
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// A security descriptor that lets the current user, and nobody else, in;
// nothing is inherited from the folder.
class OwnerOnlyDescriptor
{
public:
    OwnerOnlyDescriptor()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_user.resize(size);
        const bool known = size > 0 && GetTokenInformation(token, TokenUser, m_user.data(), size, &size);
        CloseHandle(token);
        if (!known)
            return;
        PSID user = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
        m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user));
        PACL acl = reinterpret_cast<PACL>(m_acl.data());
        m_ready = InitializeAcl(acl, static_cast<DWORD>(m_acl.size()), ACL_REVISION) &&
                  AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) &&
                  InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                  SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) &&
                  SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
    }

    // Nothing when the user could not be found; the save is then refused
    // rather than made with the folder's rules.
    SECURITY_ATTRIBUTES* Attributes() { return m_ready ? &m_attributes : nullptr; }

private:
    std::vector<unsigned char> m_user;
    std::vector<unsigned char> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    bool m_ready = false;
};

bool MarkForDeletion(HANDLE file, bool deleteOnClose)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

struct FileIdentity
{
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileIdentity& other) const
    {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

FileIdentity IdentityOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information))
        return {};
    return {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// The folder's name as the file system compares it (case aside).
std::string FolderKey(const std::filesystem::path& folder)
{
    std::error_code error;
    std::wstring key = std::filesystem::absolute(folder, error).lexically_normal().wstring();
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(::towlower(c));
    return std::filesystem::path(key).u8string();
}

// Deletes the folder's temporary files of earlier runs. A running writer
// keeps its file open, so opening it exclusively fails and it stays.
void RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder / L".heslovna-*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::filesystem::path name(found.cFileName);
        if (!temporary_name::IsOurs(name.u8string()) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const HANDLE stale = CreateFileW((folder / name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (stale != INVALID_HANDLE_VALUE)
            CloseHandle(stale);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Gives the file the access rules of the file it was made from (the output
// is never more open than the input). Where they cannot be read or set (FAT
// has none, some shares refuse), the file keeps its owner-only rules.
void ApplyAccessRules(HANDLE file, const std::filesystem::path& from)
{
    if (from.empty())
        return;
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &rules,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                       ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (rules)
        SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, rules, nullptr);
    LocalFree(descriptor);
}

// Renames the open file; the name is taken whole from `target`.
bool RenameByHandle(HANDLE file, const std::filesystem::path& target, bool replaceExisting)
{
    const std::wstring name = target.wstring();
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (name.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replaceExisting ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

} // namespace

struct PlatformOutputFile::State
{
    OutputFileRequest request;
    std::filesystem::path temporary;
    FileIdentity identity;
    Handle file;
    bool placed = false;
};

PlatformOutputFile::PlatformOutputFile(const OutputFileRequest& request)
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.request = request;
    const std::filesystem::path folder = request.target.parent_path();
    const std::filesystem::path searched = folder.empty() ? std::filesystem::path(L".") : folder;
    if (ClaimSweep(FolderKey(searched)))
        RemoveStaleTemporaries(searched);
    OwnerOnlyDescriptor ownerOnly;
    if (!ownerOnly.Attributes())
        ThrowLastError("owner-only access rules");
    for (int attempt = 0; attempt < 16 && !state.file.Valid(); ++attempt) {
        state.temporary = folder / std::filesystem::path(temporary_name::Make());
        // DELETE access for the deletion mark and the rename; shared with
        // nobody, not even for reading.
        state.file.Reset(CreateFileW(state.temporary.c_str(), GENERIC_WRITE | DELETE, 0, ownerOnly.Attributes(),
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!state.file.Valid() && GetLastError() != ERROR_FILE_EXISTS)
            ThrowLastError("create");
    }
    if (!state.file.Valid())
        ThrowLastError("create");
    state.identity = IdentityOf(state.file.Get());
    if (!MarkForDeletion(state.file.Get(), true)) {
        const DWORD error = GetLastError();
        state.file.Reset();
        DeleteFileW(state.temporary.c_str());
        ThrowWindowsError(error, "mark for deletion");
    }
}

PlatformOutputFile::~PlatformOutputFile()
{
    State& state = *m_state;
    // Still marked: closing deletes it. Otherwise it is deleted by name.
    state.file.Reset();
    if (!state.placed)
        DeleteFileW(state.temporary.c_str());
}

long long PlatformOutputFile::Write(const char* data, std::size_t length)
{
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(length > 0x40000000 ? 0x40000000 : length);
    if (!WriteFile(m_state->file.Get(), data, chunk, &written, nullptr)) {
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
    if (!SetFilePointerEx(m_state->file.Get(), distance, nullptr, FILE_BEGIN)) {
        errno = EINVAL;
        return -1;
    }
    return offset;
}

void PlatformOutputFile::FlushToDisk()
{
    State& state = *m_state;
    if (!FlushFileBuffers(state.file.Get()))
        ThrowLastError("flush");
    // The read-back opens the file by name: that needs the deletion mark
    // lifted and no handle with DELETE access. Held for reading only, it
    // can be read by name but not changed, renamed or deleted meanwhile.
    if (!MarkForDeletion(state.file.Get(), false))
        ThrowLastError("unmark for deletion");
    state.file.Reset();
    state.file.Reset(CreateFileW(state.temporary.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!state.file.Valid())
        ThrowLastError("reopen");
    if (!(IdentityOf(state.file.Get()) == state.identity))
        ThrowWindowsError(ERROR_FILE_EXISTS, "another file took the temporary name");
}

bool PlatformOutputFile::ReadableWhileFlushing()
{
    // The flush lifts the deletion mark the read-back by name needs lifted.
    return false;
}

std::filesystem::path PlatformOutputFile::ReadBackPath() const
{
    return m_state->temporary;
}

void PlatformOutputFile::PutInPlace()
{
    State& state = *m_state;
    state.file.Reset();
    state.file.Reset(CreateFileW(state.temporary.c_str(), DELETE | READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!state.file.Valid())
        ThrowLastError("reopen");
    if (!(IdentityOf(state.file.Get()) == state.identity))
        ThrowWindowsError(ERROR_FILE_EXISTS, "another file took the temporary name");
    ApplyAccessRules(state.file.Get(), state.request.permissionsFrom);
    // Without ReplaceIfExists a file that appeared meanwhile stays
    // (ERROR_ALREADY_EXISTS); with it, a target another program holds open
    // fails with a sharing violation or access denied, and nothing changes.
    if (!RenameByHandle(state.file.Get(), state.request.target, state.request.replaceExisting)) {
        const DWORD error = GetLastError();
        // Replacing a file a reader holds open is refused as access denied.
        ThrowWindowsError(error == ERROR_ACCESS_DENIED && state.request.replaceExisting ? ERROR_SHARING_VIOLATION
                                                                                         : error,
                          "rename");
    }
    state.placed = true;
    state.file.Reset();
}

} // namespace heslovna
