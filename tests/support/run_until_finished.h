// runUntilFinished: runs the main loop until every task has ended and its finished event has been
// handed over to the main thread. The loop runs only in here, so no event can pass before its handler
// is connected.
//
//     const auto future = loader->load(L"files/a.zip", L"files/a.zip", false, false);
//     ASSERT_TRUE(test::runUntilFinished({future}));
#pragma once

#include <boost/shared_ptr.hpp>
#include <chrono>
#include <vector>

#include "sdk/src/common/util/task.h"

namespace qm::test {

// True once every finished event has fired; false when the safety-net timeout passed first.
bool runUntilFinished(const std::vector<boost::shared_ptr<Task>>& tasks,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace qm::test
