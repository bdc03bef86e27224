// letTimePass: runs a main loop for a stretch of (usually virtual) time, for tests that then look at
// what happened meanwhile. It returns nothing on purpose: a loop run whose condition never holds
// always "fails", so checking its result proves nothing.
#pragma once

#include <chrono>

#include "sdk/src/common/util/main_loop.h"

namespace qm::test {

// The process-wide loop, through runEventLoopUntil.
void letTimePass(std::chrono::milliseconds duration);
void letTimePass(MainLoop& loop, MainLoop::Duration duration);

}  // namespace qm::test
