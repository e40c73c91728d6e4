#pragma once

#include "MessageReporter.h"

// Shows the per-file routines' messages as message boxes owned by the
// active window.
class WxMessageReporter : public heslovna::MessageReporter
{
public:
    void ShowMessage(const std::string& text, const std::string& caption) override;
};
