#include "LaunchGathering.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// How long the first start waits for the next one: Explorer starts them
// one after another, each within a fraction of a second.
constexpr DWORD kNextStartWait = 1000; // ms
constexpr DWORD kJoinWait = 2000;     // ms a joining start waits for the pipe
constexpr int kJoinAttempts = 3;

class Handle
{
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE)
        : m_handle(handle)
    {
    }
    ~Handle()
    {
        if (IsValid())
            CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// One pipe per command, user and session: starts of another user or in
// another session never meet.
std::wstring PipeName(BatchKind kind)
{
    wchar_t user[256] = L"";
    DWORD userLength = 256;
    GetUserNameW(user, &userLength);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"\\\\.\\pipe\\Heslovna.Launch." + std::wstring(kind == BatchKind::Encrypt ? L"encrypt." : L"decrypt.") +
           std::to_wstring(session) + L"." + user;
}

// The files as UTF-16 names, each ended by a zero.
std::wstring Serialised(const wxArrayString& files)
{
    std::wstring text;
    for (const wxString& file : files)
        text += file.ToStdWstring() + L'\0';
    return text;
}

void AddSerialised(const std::wstring& text, wxArrayString& files)
{
    size_t start = 0;
    for (size_t end = text.find(L'\0'); end != std::wstring::npos; end = text.find(L'\0', start)) {
        if (end > start)
            files.push_back(wxString(text.substr(start, end - start)));
        start = end + 1;
    }
}

// The user a process runs as, in a buffer that holds its SID.
std::vector<unsigned char> UserOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    const Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size))
        return {};
    return user;
}

// Pipe names are shared by every user of the machine: a pipe of this name
// made by someone else's process would learn the file names.
bool ServedByThisUser(HANDLE connection)
{
    ULONG serverId = 0;
    if (!GetNamedPipeServerProcessId(connection, &serverId))
        return false;
    const Handle server(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId));
    if (!server.IsValid())
        return false;
    const std::vector<unsigned char> theirs = UserOf(server.Get());
    const std::vector<unsigned char> ours = UserOf(GetCurrentProcess());
    return !theirs.empty() && !ours.empty() &&
           EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(ours.data())->User.Sid);
}

// Hands the files to the start that gathers; false when none takes them.
bool HandOver(const std::wstring& pipe, const wxArrayString& files)
{
    for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
        const Handle connection(CreateFileW(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!connection.IsValid()) {
            // Busy: the gathering start is reading another one's files.
            if (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(pipe.c_str(), kJoinWait))
                return false;
            continue;
        }
        if (!ServedByThisUser(connection.Get()))
            return false;
        const std::wstring text = Serialised(files);
        const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        DWORD written = 0;
        // Flushed: returns once the gathering start has read everything.
        return WriteFile(connection.Get(), text.data(), bytes, &written, nullptr) && written == bytes &&
               FlushFileBuffers(connection.Get());
    }
    return false;
}

// Everything one joining start writes, until it closes its end.
std::wstring ReadAll(HANDLE pipe, HANDLE event)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        DWORD got = 0;
        BOOL done = ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped);
        if (!done && GetLastError() == ERROR_IO_PENDING) {
            if (WaitForSingleObject(event, kJoinWait) != WAIT_OBJECT_0) {
                CancelIo(pipe);
                break;
            }
            done = TRUE;
        }
        if (!done || !GetOverlappedResult(pipe, &overlapped, &got, FALSE) || got == 0)
            break;
        bytes.append(buffer, got);
    }
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// Waits for the next joining start; false when none came in time.
bool NextStart(HANDLE pipe, HANDLE event)
{
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    if (ConnectNamedPipe(pipe, &overlapped))
        return true;
    switch (GetLastError()) {
    case ERROR_PIPE_CONNECTED: // came between the two calls
    case ERROR_NO_DATA:        // and already went, its files still in the pipe
        return true;
    case ERROR_IO_PENDING:
        if (WaitForSingleObject(event, kNextStartWait) == WAIT_OBJECT_0) {
            DWORD unused = 0;
            return GetOverlappedResult(pipe, &overlapped, &unused, FALSE) != 0;
        }
        CancelIo(pipe);
        return false;
    default:
        return false;
    }
}

} // namespace

std::optional<LaunchRequest> GatherLaunch(const LaunchRequest& request)
{
    const std::wstring pipe = PipeName(request.kind);
    for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
        // The first instance of the pipe makes this start the one that gathers.
        Handle server(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0,
                                       nullptr));
        if (server.IsValid()) {
            LaunchRequest gathered = request;
            const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            while (event.IsValid() && NextStart(server.Get(), event.Get())) {
                AddSerialised(ReadAll(server.Get(), event.Get()), gathered.files);
                DisconnectNamedPipe(server.Get());
            }
            return gathered;
        }
        if (HandOver(pipe, request.files))
            return std::nullopt;
    }
    // No pipe to be had either way: this start's files get a window of their own.
    return request;
}
