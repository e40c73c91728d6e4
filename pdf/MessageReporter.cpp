#include "MessageReporter.h"

namespace heslovna {

namespace {
MessageReporter* g_reporter = nullptr;
}

MessageReporter* CurrentMessageReporter()
{
    return g_reporter;
}

void ReportMessage(const std::string& text, const std::string& caption)
{
    if (g_reporter)
        g_reporter->ShowMessage(text, caption);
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
