// How EncryptPdf, DecryptPdf and the program's batch tell the user about a
// failed file: the program shows message boxes, tests record the calls.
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

// A failed file's message (when it has one) through the installed reporter
// (dropped while none is), and g_lastFileFailed set to 1; a written file
// changes nothing.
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
