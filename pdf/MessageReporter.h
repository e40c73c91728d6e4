// How the per-file routines tell the user about a problem. The program shows
// message boxes, the command-line tool prints lines, tests record the calls.
#pragma once

#include <string>

namespace heslovna {

class MessageReporter
{
public:
    virtual ~MessageReporter() = default;
    // Both texts are UTF-8.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
};

// The reporter in use; messages are dropped while none is installed.
MessageReporter* CurrentMessageReporter();
void ReportMessage(const std::string& text, const std::string& caption);

// Installs a reporter for the lifetime of this object and restores the
// previous one afterwards.
class ScopedMessageReporter
{
public:
    explicit ScopedMessageReporter(MessageReporter& reporter);
    ~ScopedMessageReporter();
    ScopedMessageReporter(const ScopedMessageReporter&) = delete;
    ScopedMessageReporter& operator=(const ScopedMessageReporter&) = delete;

private:
    MessageReporter* m_previous;
};

} // namespace heslovna
