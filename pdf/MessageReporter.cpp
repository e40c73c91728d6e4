/*
 * Keeps one global pointer to the current reporter, which scoped objects swap and restore. Scopes
 * must therefore end in reverse order, and a reporter must outlive its scope.
 */
#include "MessageReporter.h"

#include "LastFileFailed.h"

namespace heslovna {

namespace {
MessageReporter* g_reporter = nullptr;
}

void ReportResult(const FileResult& result)
{
    if (result.IsWritten())
        return;
    const FailureMessage message = MessageFor(result.Reason());
    if (message.text && g_reporter)
        g_reporter->ShowMessage(message.text, message.caption);
    // Set even when no message was shown.
    g_lastFileFailed = 1;
}

ScopedMessageReporter::ScopedMessageReporter(MessageReporter& reporter)
    : m_previous(g_reporter)
{
    g_reporter = &reporter;
}

ScopedMessageReporter::~ScopedMessageReporter()
{
    g_reporter = m_previous;
}

} // namespace heslovna
