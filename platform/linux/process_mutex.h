// ProcessMutex: the single-instance lock. Record locks of the open lock file (open file description
// locks, which conflict with classic POSIX ones as well) tell the first running instance from later
// ones: byte 0 is held while the first instance runs, byte 1 until it calls releaseWaiters, and
// later instances wait (for a bounded time) for byte 1 before they hear "not first".
//
// The lock file is name + ".lock" in this user's private folder (private_folder.h), which no other
// account can plant in or open, and which every instance of the user finds by the same rule. It is
// used only when it is a regular file of this user (or root) with one name and no access for others,
// opened without following a link.
#pragma once

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

class ProcessMutex {
  public:
    // How long a later instance waits for the first one to finish starting (release byte 1).
    static constexpr std::chrono::milliseconds kStartWait{10000};

    ProcessMutex() = default;
    ProcessMutex(const ProcessMutex&) = delete;
    ProcessMutex& operator=(const ProcessMutex&) = delete;
    ~ProcessMutex() = default;  // closing the file releases every lock of this process on it

    // True when this process is the first instance. Otherwise waits until the first instance has
    // called releaseWaiters, at most startWait, and returns false. When no lock file can be used,
    // false at once with failure() saying why (also logged).
    bool acquire(std::wstring_view name, std::chrono::milliseconds startWait = kStartWait);

    // True while the lock file is held.
    bool isOwner() const noexcept { return file_.valid(); }
    // Why the last acquire could not tell first from later instances; empty when it could.
    const std::wstring& failure() const noexcept { return failure_; }

    // Releases byte 1, letting waiting later instances go on; byte 0 stays locked.
    void releaseWaiters();

    // Closes the lock file, releasing this process's locks; harmless when not held.
    void close() noexcept { file_.reset(); }

    // privateFolderPath() / (name + ".lock").
    static boost::filesystem::path lockFilePath(std::wstring_view name);

    // True when a lock file in the open folder has its byte 0 held by any process, this one
    // included: some instance runs with its lock there.
    static bool isHeldIn(int folder);

  private:
    UniqueFd file_;
    std::wstring failure_;
};

}  // namespace qm
