/*
 * Gathers a stream's bytes in m_pending and sends them on at a line break or a flush, as UTF-16 to
 * a console and unchanged elsewhere. A character whose bytes have not all arrived stays behind for
 * the next write, since converting its halves separately would garble it.
 */
#include "ConsoleOutput_windows.h"

namespace cli {

namespace {

// How many bytes at the end of `text` begin a UTF-8 character that is not
// complete yet.
size_t IncompleteTail(const std::string& text)
{
    // An incomplete character has three bytes at most. For a text ending in E2 82, the second step
    // back finds E2, which announces 3 bytes where 2 are present, so 2 are held back. After C3 A1
    // nothing is held, as both announced bytes are there.
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) != 0x80) { // the first byte of a character
            const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
    }
    return 0;
}

void WriteWide(HANDLE console, const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void WriteBytes(HANDLE file, const std::string& bytes)
{
    // One WriteFile call may take only part of the bytes, so the loop continues from where it
    // stopped.
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0)
            return; // a closed pipe: the rest has nowhere to go
        done += written;
    }
}

} // namespace

ConsoleStreamBuf::ConsoleStreamBuf(DWORD standardHandle)
    : m_handle(GetStdHandle(standardHandle))
{
    DWORD mode = 0;
    // The call succeeds only for a console, which tells it from a pipe or a file.
    m_console = GetConsoleMode(m_handle, &mode) != 0;
}

ConsoleStreamBuf::~ConsoleStreamBuf()
{
    sync();
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type character)
{
    // No put area is ever set, so single characters arrive here one at a time. An end-of-file
    // argument carries no character and still reports success.
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        m_pending.push_back(traits_type::to_char_type(character));
        if (character == '\n')
            WriteOut();
    }
    return traits_type::not_eof(character);
}

std::streamsize ConsoleStreamBuf::xsputn(const char* text, std::streamsize count)
{
    m_pending.append(text, static_cast<size_t>(count));
    if (m_pending.find('\n') != std::string::npos)
        WriteOut();
    return count;
}

int ConsoleStreamBuf::sync()
{
    WriteOut();
    return 0;
}

void ConsoleStreamBuf::WriteOut()
{
    // Without a usable handle the text is dropped, or it would pile up in m_pending.
    if (m_handle == nullptr || m_handle == INVALID_HANDLE_VALUE) {
        m_pending.clear();
        return;
    }
    const size_t complete = m_pending.size() - IncompleteTail(m_pending);
    if (complete == 0)
        return;
    const std::string text = m_pending.substr(0, complete);
    m_pending.erase(0, complete);
    if (m_console)
        WriteWide(m_handle, text);
    else
        WriteBytes(m_handle, text);
}

// m_buffer is declared before m_previous, so it is already built when the stream receives its
// address.
ScopedConsoleStream::ScopedConsoleStream(std::ostream& stream, DWORD standardHandle)
    : m_stream(stream), m_buffer(standardHandle), m_previous(stream.rdbuf(&m_buffer))
{
}

ScopedConsoleStream::~ScopedConsoleStream()
{
    // Flushed while this buffer is still in place; afterwards the stream would no longer reach it.
    m_stream.flush();
    m_stream.rdbuf(m_previous);
}

} // namespace cli
