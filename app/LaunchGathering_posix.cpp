/*
 * Returns the request as it came, so each start keeps its files.
 */
#include "LaunchGathering.h"

std::optional<LaunchRequest> GatherLaunch(const LaunchRequest& request)
{
    return request;
}
