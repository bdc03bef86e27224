#include "net/http_system.h"

namespace qm {

// libcurl is loaded and set up by the first request sent (see net/curl_library.h), not here: the
// run makes its HTTPSystem before the window's first frame, and most runs on a cached catalogue
// send nothing for a while.
HTTPSystem::HTTPSystem(std::wstring applicationName, HTTPLimits limits)
    : applicationName_(std::move(applicationName)), limits_(limits) {}

HTTPSystem::~HTTPSystem() = default;

}  // namespace qm
