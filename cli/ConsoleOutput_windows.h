// Standard output and standard error of heslovna-cli on Windows. The
// program writes UTF-8; a console is given it as UTF-16 through
// WriteConsoleW, which shows every character whatever the console's code
// page, and a pipe or a file receives the UTF-8 bytes unchanged.
#pragma once

#include <windows.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace cli {

class ConsoleStreamBuf : public std::streambuf
{
public:
    explicit ConsoleStreamBuf(DWORD standardHandle);
    ~ConsoleStreamBuf() override;
    ConsoleStreamBuf(const ConsoleStreamBuf&) = delete;
    ConsoleStreamBuf& operator=(const ConsoleStreamBuf&) = delete;

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void WriteOut();

    HANDLE m_handle;
    bool m_console;
    std::string m_pending; // UTF-8 not yet written; may end inside a character
};

// Puts a ConsoleStreamBuf under `stream` for as long as it lives.
class ScopedConsoleStream
{
public:
    ScopedConsoleStream(std::ostream& stream, DWORD standardHandle);
    ~ScopedConsoleStream();
    ScopedConsoleStream(const ScopedConsoleStream&) = delete;
    ScopedConsoleStream& operator=(const ScopedConsoleStream&) = delete;

private:
    std::ostream& m_stream;
    ConsoleStreamBuf m_buffer;
    std::streambuf* m_previous;
};

} // namespace cli
