// ScopedEnvironment: one environment variable set (or removed) for the lifetime of the object, then
// put back as it was. Only for single-threaded stretches of a test: setenv is not thread-safe.
#pragma once

#include <optional>
#include <string>

namespace qm::test {

class ScopedEnvironment {
  public:
    // No value removes the variable.
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace qm::test
