// The callback guard: entry points that the platform calls (main-loop callbacks, timers, window
// events) run their body through it so that no exception escapes into the main loop.
#pragma once

#include <exception>
#include <utility>

#include "sdk/src/common/util/logging.h"

namespace qm {

// Runs body; an exception of the standard family is logged with logCaughtException, any other with
// logUnknownException, and the call returns normally. If the reporting itself throws,
// logUnknownObjcException is logged and that exception is passed on.
template <typename Body>
void runGuarded(Body&& body) noexcept(false) {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        try {
            logCaughtException(e);
        } catch (...) {
            logUnknownObjcException();
            throw;
        }
    } catch (...) {
        try {
            logUnknownException();
        } catch (...) {
            logUnknownObjcException();
            throw;
        }
    }
}

}  // namespace qm
