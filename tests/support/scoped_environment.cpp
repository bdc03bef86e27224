/*
 * Swaps one environment variable in the constructor and puts the saved state back in the
 * destructor.
 */
#include "tests/support/scoped_environment.h"

#include <cstdlib>

namespace qm::test {

namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // Copied before put runs, because setenv may invalidate getenv's pointer. When unset, saved_
    // stays empty.
    if (const char* old = std::getenv(name_.c_str())) {
        saved_ = old;
    }
    put(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    put(name_, saved_);
}

}  // namespace qm::test
