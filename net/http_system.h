// HTTPSystem: the service that stands for the machine's HTTP facility (libcurl here). One is made for the
// whole run and handed to every request task; it holds only settings fixed at construction, so all
// threads may share it.
#pragma once

#include <chrono>
#include <string>

namespace qm {

// How long a request may wait before it counts as failed. Tests pass short values.
struct HTTPLimits {
    // Time allowed to establish the connection.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    // A transfer that moves less than `lowSpeedBytesPerSecond` for this long (whole seconds, at least
    // one) fails, so a stalled server never hangs a request.
    std::chrono::seconds lowSpeedTime{60};
    long lowSpeedBytesPerSecond = 1;
    // Redirects followed per request.
    long maxRedirects = 10;
};

class HTTPSystem {
  public:
    // The application name is kept for diagnostics only: requests send no User-Agent field.
    explicit HTTPSystem(std::wstring applicationName, HTTPLimits limits = {});
    ~HTTPSystem();
    HTTPSystem(const HTTPSystem&) = delete;
    HTTPSystem& operator=(const HTTPSystem&) = delete;

    const std::wstring& applicationName() const { return applicationName_; }
    const HTTPLimits& limits() const { return limits_; }

  private:
    const std::wstring applicationName_;
    const HTTPLimits limits_;
};

}  // namespace qm
