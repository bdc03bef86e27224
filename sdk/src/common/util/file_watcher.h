// FileWatcher: announces changes of one file's modification time. All watchers share one
// process-wide registry that a single 500 ms repeating timer polls on the main thread, with one
// status read per watched path per poll however many watchers share it. The timer runs only while
// watching is started and at least one watcher is registered.
#pragma once

#include <cstdint>
#include <functional>

#include <boost/filesystem/path.hpp>

#include "sdk/src/common/util/event_slot.h"

namespace qm {

class FileWatcher {
  public:
    FileWatcher() = default;
    // Leaves the registry; a watcher destroyed during a poll receives nothing afterwards.
    ~FileWatcher();
    FileWatcher(FileWatcher const&) = delete;
    FileWatcher& operator=(FileWatcher const&) = delete;

    // Any thread: watches path, replacing an earlier registration of this watcher. The time seen
    // now is the reference, so a change before the next poll is reported at that poll.
    void watch(boost::filesystem::path const& path);
    // Any thread; harmless when the watcher watches nothing.
    void unwatch();
    // The path given to the last watch (empty before).
    boost::filesystem::path watchedPath() const;

    // Emitted on the main thread with the watched path when its modification time (in whole
    // seconds; 0 for a missing file) differs from the one seen last: on changes, deletion and
    // re-creation.
    EventSlot<boost::filesystem::path const&> changed;

  private:
    friend void pollWatchedFiles();

    boost::filesystem::path watchedPath_;
};

inline constexpr int kFileWatchIntervalMs = 500;

// Main thread: starts polling on the main loop (the runtime's first start calls it); the poll timer
// is armed from now on whenever a path is watched.
void startFileWatching();
// Main thread: stops polling and disarms the timer; registrations made meanwhile wait for the next
// start.
void stopFileWatching();
// Between startFileWatching and stopFileWatching, whether or not anything is watched.
bool isFileWatching();
// One poll: merges new registrations, reads each watched path's time once and tells the watchers
// of changed paths, in registration order. Main thread; a nested call from a handler does nothing.
void pollWatchedFiles();

// A file's modification time in whole seconds; 0 when it cannot be read or is not positive.
std::int64_t fileModificationTime(boost::filesystem::path const& path);

// Where the watcher reads modification times; tests wrap fileModificationTime to count the reads.
// Null restores fileModificationTime. Returns the previous source.
using ModificationTimeSource = std::function<std::int64_t(boost::filesystem::path const&)>;
ModificationTimeSource replaceModificationTimeSource(ModificationTimeSource source);

}  // namespace qm
