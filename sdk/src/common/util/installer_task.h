// InstallerTask: a Task of the installation engine that the executors run; it can say how far it
// has come and what it is doing, in one line for the user.
#pragma once

#include <string>

#include "sdk/src/common/util/task.h"

namespace qm {

class InstallerTask : public Task {
  public:
    ~InstallerTask() override = default;

    // Both are called on the main thread while a worker may be running a step of the same task:
    // whatever they read that a step writes must be published safely between the two threads.

    // From 0 to 1; a task that has not run yet reports 0.
    virtual float progress() const = 0;
    // One line for the user.
    virtual std::wstring statusText() const = 0;

  protected:
    InstallerTask() = default;
    InstallerTask(InstallerTask const&) = default;
};

}  // namespace qm
