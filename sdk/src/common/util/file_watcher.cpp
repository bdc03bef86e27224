#include "sdk/src/common/util/file_watcher.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include "sdk/src/common/util/timer.h"

namespace qm {

namespace {

struct WatchEntry {
    std::int64_t lastTime = 0;
    // A slot is null once its watcher has left while the list may be in use.
    std::vector<FileWatcher*> watchers;
};

struct WatchRegistry {
    std::recursive_mutex mutex;
    std::map<boost::filesystem::path, WatchEntry> entries;
    std::vector<std::pair<FileWatcher*, std::int64_t>> pendingWatches;
    Timer timer;
    boost::shared_ptr<void const> timerToken;
    ModificationTimeSource timeSource = fileModificationTime;
    bool polling = false;
};

WatchRegistry& registry() {
    // Never destroyed: watchers with static lifetime still leave it safely at exit.
    static union Holder {
        WatchRegistry registry;
        Holder() : registry() {}
        ~Holder() {}
    } holder;
    return holder.registry;
}

}  // namespace

FileWatcher::~FileWatcher() {
    unwatch();
}

void FileWatcher::watch(boost::filesystem::path const& path) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    unwatch();
    watchedPath_ = path;
    reg.pendingWatches.emplace_back(this, reg.timeSource(path));
}

void FileWatcher::unwatch() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (auto& [path, entry] : reg.entries) {
        auto const found = std::find(entry.watchers.begin(), entry.watchers.end(), this);
        if (found != entry.watchers.end()) {
            *found = nullptr;
            return;
        }
    }
    auto const pending =
        std::find_if(reg.pendingWatches.begin(), reg.pendingWatches.end(),
                     [this](auto const& registration) { return registration.first == this; });
    if (pending != reg.pendingWatches.end()) {
        reg.pendingWatches.erase(pending);
    }
}

boost::filesystem::path FileWatcher::watchedPath() const {
    std::lock_guard lock(registry().mutex);
    return watchedPath_;
}

void startFileWatching() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.timer.start(kFileWatchIntervalMs, true);
    // A fresh token: a connection from an earlier start dies with the old one.
    reg.timerToken = boost::make_shared<int const>(0);
    reg.timer.fired.then(reg.timerToken, [] { pollWatchedFiles(); });
}

void stopFileWatching() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.timer.stop();
    if (reg.timerToken) {
        reg.timer.fired.disconnect(reg.timerToken);
        reg.timerToken.reset();
    }
}

bool isFileWatching() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.timer.isScheduled();
}

void pollWatchedFiles() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // The entries are walked in place; a poll from inside a handler would change them under the walk.
    if (reg.polling) {
        return;
    }
    reg.polling = true;
    struct EndPoll {
        bool& polling;
        ~EndPoll() { polling = false; }
    } const endPoll{reg.polling};

    for (auto const& [watcher, time] : reg.pendingWatches) {
        // A new entry takes the registration time; an existing one keeps its own.
        auto const [entry, added] = reg.entries.try_emplace(watcher->watchedPath_);
        if (added) {
            entry->second.lastTime = time;
        }
        entry->second.watchers.push_back(watcher);
    }
    reg.pendingWatches.clear();

    for (auto& [path, entry] : reg.entries) {
        std::int64_t const time = reg.timeSource(path);
        if (time != entry.lastTime) {
            entry.lastTime = time;
            // By index: handlers may null slots (a watcher leaving) but never add to this list.
            for (std::size_t i = 0; i < entry.watchers.size(); ++i) {
                if (FileWatcher* const watcher = entry.watchers[i]) {
                    watcher->changed.emit(path);
                }
            }
        }
        std::erase(entry.watchers, nullptr);
    }
    std::erase_if(reg.entries, [](auto const& item) { return item.second.watchers.empty(); });
}

std::int64_t fileModificationTime(boost::filesystem::path const& path) {
    boost::system::error_code error;
    auto const time = boost::filesystem::last_write_time(path, error);
    return error || time <= 0 ? 0 : static_cast<std::int64_t>(time);
}

ModificationTimeSource replaceModificationTimeSource(ModificationTimeSource source) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (!source) {
        source = fileModificationTime;
    }
    std::swap(source, reg.timeSource);
    return source;
}

}  // namespace qm
