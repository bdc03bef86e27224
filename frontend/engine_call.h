// callEngine: runs one engine call of a product action on the main thread. The engine throws when
// the catalogue cannot serve the call (a release it no longer lists, none at all); that reaches the
// user as a non-fatal error instead of ending the run.
#pragma once

#include <functional>

namespace qm {

// True when the call returned; false when it threw a std::exception, which has then been reported
// to the ErrorHandler in force as a non-fatal error with the exception's text as its message.
bool callEngine(const std::function<void()>& call);

}  // namespace qm
