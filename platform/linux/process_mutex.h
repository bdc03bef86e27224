// ProcessMutex: the single-instance lock. POSIX record locks on "<root>/tmp/." + name tell the first
// running instance from later ones: byte 0 is held while the first instance runs, byte 1 until it
// calls releaseWaiters, and later instances wait for byte 1 before they hear "not first".
#pragma once

#include <string>
#include <string_view>

#include "platform/linux/unique_fd.h"

namespace qm {

class ProcessMutex {
  public:
    ProcessMutex() = default;
    ProcessMutex(const ProcessMutex&) = delete;
    ProcessMutex& operator=(const ProcessMutex&) = delete;
    ~ProcessMutex() = default;  // closing the file releases every lock of this process on it

    // True when this process is the first instance. Otherwise waits until the first instance has
    // called releaseWaiters and returns false. When the lock file cannot be used (another account's
    // file this user may not open, a symbolic link, not a regular file), one warning is logged and
    // the user's own lock file (ownLockFilePath) is used instead; when that fails too, false.
    bool acquire(std::wstring_view name);

    // True while the lock file is held.
    bool isOwner() const noexcept { return file_.valid(); }

    // Releases byte 1, letting waiting later instances go on; byte 0 stays locked.
    void releaseWaiters();

    // Closes the lock file, releasing this process's locks; harmless when not held.
    void close() noexcept { file_.reset(); }

    // "<root>/tmp/." + name.
    static std::string lockFilePath(std::wstring_view name);
    // lockFilePath + "." + the running user's id.
    static std::string ownLockFilePath(std::wstring_view name);

  private:
    UniqueFd file_;
};

}  // namespace qm
