#include "net/http_system.h"

#include <curl/curl.h>

#include <stdexcept>

namespace qm {

namespace {

// libcurl's process-wide set-up, done once, before the first handle exists, on whichever thread makes
// the first HTTPSystem (function-local statics are initialised exactly once).
void initialiseCurlOnce() {
    static const bool initialised = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
        return true;
    }();
    (void)initialised;
}

}  // namespace

HTTPSystem::HTTPSystem(std::wstring applicationName, HTTPLimits limits)
    : applicationName_(std::move(applicationName)), limits_(limits) {
    initialiseCurlOnce();
}

HTTPSystem::~HTTPSystem() = default;

}  // namespace qm
