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
    // Watchers registered, pending or merged: the poll timer runs only while there are any.
    std::size_t registrations = 0;
    // Touched only under the lock, so a watcher on any thread may start or stop it; its callout
    // still runs on the main loop, and its event is connected only there.
    Timer timer;
    boost::shared_ptr<void const> timerToken;
    ModificationTimeSource timeSource = fileModificationTime;
    bool started = false;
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

// Under the registry's lock: arms the poll while watching is started and anything is watched, so an
// idle process is not woken for nobody.
void updateWatchTimer(WatchRegistry& reg) {
    if (reg.started && reg.registrations > 0) {
        if (!reg.timer.isScheduled()) {
            reg.timer.start(kFileWatchIntervalMs, true);
        }
        return;
    }
    reg.timer.stop();
    if (reg.registrations == 0 && !reg.polling) {
        // Only emptied slots are left. Dropped now, so that a path watched again much later takes its
        // time at that registration, not the one seen before the poll went quiet.
        reg.entries.clear();
    }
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
    ++reg.registrations;
    updateWatchTimer(reg);
}

void FileWatcher::unwatch() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (auto& [path, entry] : reg.entries) {
        auto const found = std::find(entry.watchers.begin(), entry.watchers.end(), this);
        if (found != entry.watchers.end()) {
            *found = nullptr;
            --reg.registrations;
            updateWatchTimer(reg);
            return;
        }
    }
    auto const pending =
        std::find_if(reg.pendingWatches.begin(), reg.pendingWatches.end(),
                     [this](auto const& registration) { return registration.first == this; });
    if (pending != reg.pendingWatches.end()) {
        reg.pendingWatches.erase(pending);
        --reg.registrations;
        updateWatchTimer(reg);
    }
}

boost::filesystem::path FileWatcher::watchedPath() const {
    std::lock_guard lock(registry().mutex);
    return watchedPath_;
}

void startFileWatching() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // A fresh token: a connection from an earlier start dies with the old one.
    reg.timerToken = boost::make_shared<int const>(0);
    reg.timer.fired.then(reg.timerToken, [] { pollWatchedFiles(); });
    reg.started = true;
    updateWatchTimer(reg);
}

void stopFileWatching() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.started = false;
    updateWatchTimer(reg);
    if (reg.timerToken) {
        reg.timer.fired.disconnect(reg.timerToken);
        reg.timerToken.reset();
    }
}

bool isFileWatching() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.started;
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
