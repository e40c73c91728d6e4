// One batch from several starts of the same command. Explorer starts a
// right-click command once per selected file; the starts for the same
// command that come close together hand their files to the first, which
// opens the one window with all of them. File managers elsewhere pass all
// selected files to one start, and nothing is gathered there.
#pragma once

#include "LaunchRequest.h"

#include <optional>

// The request this start works on, with the files of the starts that
// joined it; nothing when its files went to another start's window (this
// one then ends without a window of its own).
std::optional<LaunchRequest> GatherLaunch(const LaunchRequest& request);
