// waitUntil: polls a condition that another thread or process makes true, until it holds or a
// safety-net timeout passes. It never makes anything happen by sleeping; it only looks again.
#pragma once

#include <chrono>
#include <thread>

namespace qm::test {

// True as soon as condition() holds; false when it still does not after the timeout.
template <typename Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qm::test
