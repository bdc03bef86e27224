// LockHolder: another process holding the single-instance lock as a running first instance does
// (runtime_probe "hold-lock"), until the holder goes. A test process finds the lock through Paths,
// which it builds once for the first sandbox it sees; a process of its own finds it in the sandbox
// its environment names, as the program a test runs there does.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/posix/unique_fd.h"

namespace qm::test {

class LockHolder {
  public:
    // Starts `probe` (runtime_probe's path) to hold the lock `name`, with this process's environment
    // and `environment` on top, and returns once it holds the lock or has failed (held()).
    LockHolder(const std::string& probe, const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& environment);
    // Ends the probe's input: it lets the lock go and ends.
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const noexcept { return held_; }
    // What the probe printed before it held the lock or failed.
    const std::string& output() const noexcept { return output_; }

  private:
    pid_t pid_ = -1;
    UniqueFd input_;
    bool held_ = false;
    std::string output_;
};

}  // namespace qm::test
