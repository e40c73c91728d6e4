// How the per-file routines tell the user about a problem. The program shows
// message boxes, the command-line tool prints lines, tests record the calls.
#pragma once

#include "Failure.h"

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

// A failed file's message (when it has one) through the current reporter,
// and g_lastFileFailed set to 1; a written file changes nothing.
void ReportResult(const FileResult& result);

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
