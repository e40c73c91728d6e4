#include "PasswordPrompt.h"

#include <csignal>
#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

// Restored also when Ctrl-C ends the program at the prompt.
struct termios g_saved;
volatile std::sig_atomic_t g_echoOff = 0;

extern "C" void RestoreEchoAndRaise(int signal)
{
    if (g_echoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    // With the default action back, raising the signal again ends the process by that signal,
    // which its parent can see.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class EchoOff
{
public:
    EchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &g_saved) != 0)
            return;
        // Installed before echo goes off, so that an interruption afterwards finds the handler in
        // place.
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            m_previous[Index(signal)] = std::signal(signal, RestoreEchoAndRaise);
        struct termios quiet = g_saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // The line break of Enter is still echoed, so later output starts on a new line.
        quiet.c_lflag |= ECHONL;
        g_echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (g_echoOff)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
        g_echoOff = 0;
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            if (m_previous[Index(signal)] != SIG_ERR)
                std::signal(signal, m_previous[Index(signal)]);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static int Index(int signal) { return signal % 32; }
    void (*m_previous[32])(int) = {};
};

} // namespace

bool StandardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> ReadHiddenLine(const char* prompt)
{
    std::string line;
    bool read = false;
    {
        // Echo goes off before the prompt appears, so nothing typed after
        // it is shown or discarded.
        const EchoOff quiet;
        std::cerr << prompt << std::flush;
        // An empty line counts as read; only input that ends before any character gives nothing.
        read = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!read)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The terminal's and the file names' bytes: passed on untouched, as
// everything else is here.
std::string PipedPasswordAsUtf8(std::string bytes)
{
    return bytes;
}

} // namespace cli
