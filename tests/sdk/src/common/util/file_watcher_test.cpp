/*
 * The tests drive the file watcher either by calling pollWatchedFiles() directly or by starting it
 * and letting the main loop's timer poll. The fixture puts a counting wrapper in place of the
 * process-wide modification time source, creates one file with a known time, and collects what the
 * handlers report in `events`. Most tests follow one path: register with watch(), change the
 * file's time, poll, then compare `events` with what was expected. Later tests count the main
 * loop's timers to see when the poll is armed, and the last two register watchers from several
 * threads while the main thread polls or runs its loop.
 */
#include "sdk/src/common/util/file_watcher.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/main_loop.h"
#include "tests/support/let_time_pass.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_loop_time.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

// A fixed point in time to set modification times around (2020-09-13).
constexpr std::int64_t kBaseSeconds = 1'600'000'000;

// Sets the access time and the modification time alike. The assertion returns from this helper
// only, so a failure is recorded but the calling test carries on.
void setModificationTime(fs::path const& path, std::int64_t seconds, long nanoseconds = 0) {
    timespec const times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                               {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The watch list, the poll timer and the time source outlive a single test, so the fixture has to
// put all of them back.
class FileWatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Counts the status reads per path; the real reads still happen.
        previousSource_ = replaceModificationTimeSource([this](fs::path const& path) {
            // Threads other than the main one call watch() in some tests, and registering reads
            // the file's time, so the map needs a lock. The real read happens under the same lock.
            std::lock_guard lock(readsMutex_);
            ++reads_[path.string()];
            return fileModificationTime(path);
        });
        file = folder.writeFile("watched.conf", "{}");
        // A new file would carry the current time. The fixed base makes each later kBaseSeconds +
        // n a known, different second.
        setModificationTime(file, kBaseSeconds);
    }
    // Polling stops before the source is restored. The replaced source captures this fixture, so
    // it must not stay installed once the fixture is gone.
    void TearDown() override {
        stopFileWatching();
        replaceModificationTimeSource(previousSource_);
    }

    // Timers of the main loop beyond those armed when the test began: the poll's, if it runs.
    std::size_t armedTimers() const { return mainLoop().scheduledTimerCount() - othersArmed_; }

    // The index operator inserts a zero for a path that was never read, so such a path gives 0.
    int reads(fs::path const& path) {
        std::lock_guard lock(readsMutex_);
        return reads_[path.string()];
    }

    // Connects a handler that records `name` when watcher reports `expected`.
    void record(FileWatcher& watcher, std::string name) {
        // The handler captures the fixture, which outlives the watchers declared in the test
        // bodies. Only the file name is recorded, because the temporary folder differs from run to
        // run.
        watcher.changed.connect(owner.eventToken(), [this, name = std::move(name)](fs::path const& path) {
            events.push_back(name + ":" + path.filename().string());
        });
    }

    test::TempFolder folder;
    fs::path file;
    EventTokenProvider owner;
    // Handlers append here during a poll, and the tests poll on the main thread only, so there is
    // no lock even where watchers are registered from other threads.
    std::vector<std::string> events;

  private:
    ModificationTimeSource previousSource_;
    // Initialised when the fixture is constructed, before SetUp() and the test body, so timers
    // that belong to other parts of the process are not counted as the poll's.
    std::size_t const othersArmed_ = mainLoop().scheduledTimerCount();
    std::mutex readsMutex_;
    std::map<std::string, int> reads_;
};

// One status read must serve both watchers of the path, and the handlers run in the order in which
// the watchers were registered.
TEST_F(FileWatcherTest, WatchersOfOnePathShareOneReadPerPollAndAreToldInOrder) {
    FileWatcher first;
    FileWatcher second;
    record(first, "first");
    record(second, "second");
    first.watch(file);
    second.watch(file);
    // Registration does reads of its own, so the count is taken after both watch() calls and the
    // checks below cover the polls alone.
    int const atRegistration = reads(file);
    pollWatchedFiles();
    EXPECT_EQ(reads(file), atRegistration + 1);
    EXPECT_TRUE(events.empty());

    setModificationTime(file, kBaseSeconds + 5);
    pollWatchedFiles();
    EXPECT_EQ(reads(file), atRegistration + 2);
    EXPECT_EQ(events, (std::vector<std::string>{"first:watched.conf", "second:watched.conf"}));
    // The time is still kBaseSeconds + 5, which the previous poll already reported, so the count
    // stays at two.
    pollWatchedFiles();
    EXPECT_EQ(events.size(), 2U);
}

// The reference is the time read by watch(). If the first poll merely stored what it found, the
// step from kBaseSeconds to kBaseSeconds + 60 would be lost.
TEST_F(FileWatcherTest, ChangeBeforeTheFirstPollIsReportedAtThatPoll) {
    FileWatcher watcher;
    record(watcher, "w");
    watcher.watch(file);
    setModificationTime(file, kBaseSeconds + 60);
    pollWatchedFiles();
    EXPECT_EQ(events, std::vector<std::string>{"w:watched.conf"});
}

TEST_F(FileWatcherTest, DeletionAndRecreationAreEachReportedOnce) {
    FileWatcher watcher;
    record(watcher, "w");
    watcher.watch(file);
    pollWatchedFiles();
    // A missing file reads as time 0, so the deletion shows up as a change from 1,600,000,000 to
    // 0. The second poll compares 0 with 0 and stays silent.
    fs::remove(file);
    pollWatchedFiles();
    pollWatchedFiles();
    EXPECT_EQ(events.size(), 1U);
    // The new file has the current time, which differs from 0, so its return counts as one more
    // change.
    folder.writeFile("watched.conf", "{}");
    pollWatchedFiles();
    pollWatchedFiles();
    EXPECT_EQ(events.size(), 2U);
}

// Times are compared in whole seconds. Going from .1 to .7 within second 1,600,000,000 changes
// nothing, while the shorter step from .7 to 1.2 crosses into 1,600,000,001 and is reported.
TEST_F(FileWatcherTest, ChangesWithinTheSameSecondAreNotSeen) {
    setModificationTime(file, kBaseSeconds, 100'000'000);
    FileWatcher watcher;
    record(watcher, "w");
    watcher.watch(file);
    pollWatchedFiles();
    setModificationTime(file, kBaseSeconds, 700'000'000);
    pollWatchedFiles();
    EXPECT_TRUE(events.empty());
    setModificationTime(file, kBaseSeconds + 1, 200'000'000);
    pollWatchedFiles();
    EXPECT_EQ(events.size(), 1U);
}

// Handlers may destroy watchers that the running poll has yet to tell, or the very watcher being
// told. The poll must skip the first kind and survive the second.
TEST_F(FileWatcherTest, WatcherDestroyedByAnEarlierHandlerOfThePollIsNotTold) {
    FileWatcher first;
    // Held by pointer so that the handlers below can destroy them in the middle of a poll.
    auto second = std::make_unique<FileWatcher>();
    auto third = std::make_unique<FileWatcher>();
    first.changed.then(owner.eventToken(), [&] {
        events.push_back("first");
        second.reset();
        pollWatchedFiles();  // nested: does nothing
    });
    record(*second, "second");
    third->changed.then(owner.eventToken(), [&] {
        events.push_back("third");
        third.reset();  // itself, while being told
    });
    first.watch(file);
    second->watch(file);
    third->watch(file);
    // A poll with nothing changed takes in the three registrations first, so the next one walks a
    // settled list.
    pollWatchedFiles();
    setModificationTime(file, kBaseSeconds + 5);
    pollWatchedFiles();
    EXPECT_EQ(events, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(third, nullptr);
    // Only `first` is left to hear of this change. Its handler runs again and resets a pointer
    // that is already null, which has no effect.
    setModificationTime(file, kBaseSeconds + 9);
    pollWatchedFiles();
    EXPECT_EQ(events, (std::vector<std::string>{"first", "third", "first"}));
}

TEST_F(FileWatcherTest, WatchReplacesTheEarlierPathAndUnwatchEndsIt) {
    fs::path const other = folder.writeFile("other.conf", "{}");
    setModificationTime(other, kBaseSeconds);
    FileWatcher watcher;
    record(watcher, "w");
    watcher.watch(file);
    pollWatchedFiles();
    // A watcher holds one path at a time, so this call also ends the watch on `file`. Both files
    // change below, yet only other.conf is reported.
    watcher.watch(other);
    EXPECT_EQ(watcher.watchedPath(), other);
    setModificationTime(file, kBaseSeconds + 5);
    setModificationTime(other, kBaseSeconds + 5);
    pollWatchedFiles();
    EXPECT_EQ(events, std::vector<std::string>{"w:other.conf"});

    watcher.unwatch();
    // Calling unwatch() with nothing watched must do no harm.
    watcher.unwatch();
    setModificationTime(other, kBaseSeconds + 10);
    pollWatchedFiles();
    EXPECT_EQ(events.size(), 1U);

    // Unwatched before any poll merged the registration.
    watcher.watch(file);
    watcher.unwatch();
    setModificationTime(file, kBaseSeconds + 20);
    pollWatchedFiles();
    EXPECT_EQ(events.size(), 1U);
}

TEST_F(FileWatcherTest, PathsNobodyWatchesAreNoLongerRead) {
    {
        FileWatcher watcher;
        watcher.watch(file);
        pollWatchedFiles();
    }
    // The baseline is taken after one more poll, so the test does not demand that the path is
    // dropped at the instant its last watcher dies, only that later polls leave it alone.
    pollWatchedFiles();
    int const after = reads(file);
    pollWatchedFiles();
    pollWatchedFiles();
    EXPECT_EQ(reads(file), after);
}

// Zero stands for "no such file", which lets the poll handle deletion and creation as ordinary
// changes of time.
TEST_F(FileWatcherTest, MissingFileReadsAsTimeZero) {
    EXPECT_EQ(fileModificationTime(folder.path() / "absent"), 0);
    EXPECT_EQ(fileModificationTime(file), kBaseSeconds);
}

TEST_F(FileWatcherTest, PollsOnTheMainLoopWhileWatchingIsStarted) {
    FileWatcher watcher;
    record(watcher, "w");
    watcher.watch(file);
    startFileWatching();
    EXPECT_TRUE(isFileWatching());
    setModificationTime(file, kBaseSeconds + 30);
    // This test runs on real time. The 60 seconds are only an upper bound, since the loop ends as
    // soon as the handler has recorded the event.
    EXPECT_TRUE(runEventLoopUntil([&] { return !events.empty(); }, 60s));
    stopFileWatching();
    EXPECT_FALSE(isFileWatching());
}

TEST_F(FileWatcherTest, TheFirstWatchArmsThePollAndTheLastUnwatchDisarmsIt) {
    test::VirtualLoopTime time;
    startFileWatching();
    // Started but with nothing to watch, the poll holds no timer.
    EXPECT_EQ(armedTimers(), 0U);
    FileWatcher first;
    auto second = std::make_unique<FileWatcher>();
    record(first, "first");
    first.watch(file);
    second->watch(folder.path() / "other.conf");
    // Two watched paths still share a single timer.
    EXPECT_EQ(armedTimers(), 1U);
    setModificationTime(file, kBaseSeconds + 5);
    test::letTimePass(500ms);
    EXPECT_EQ(events, std::vector<std::string>{"first:watched.conf"});

    // Destroying a watcher ends its watch just as unwatch() does, but `first` still needs the
    // poll, so the timer stays.
    second.reset();
    EXPECT_EQ(armedTimers(), 1U);
    first.unwatch();
    EXPECT_EQ(armedTimers(), 0U);
    test::letTimePass(3s);

    // Watched again after a quiet spell: the time at this registration is the reference, not the
    // one the last poll saw.
    setModificationTime(file, kBaseSeconds + 10);
    first.watch(file);
    EXPECT_EQ(armedTimers(), 1U);
    // The file was set to kBaseSeconds + 10 before watch() read it, so this poll finds no
    // difference and the count stays at one. Only the step to + 15 below is news.
    test::letTimePass(500ms);
    EXPECT_EQ(events.size(), 1U);
    setModificationTime(file, kBaseSeconds + 15);
    test::letTimePass(500ms);
    EXPECT_EQ(events.size(), 2U);
    stopFileWatching();
}

TEST_F(FileWatcherTest, StoppingWithWatchersDisarmsThePollUntilTheNextStart) {
    test::VirtualLoopTime time;
    FileWatcher watcher;
    record(watcher, "w");
    watcher.watch(file);
    // Registering alone arms nothing: the timer needs both a watched path and a started poll.
    EXPECT_EQ(armedTimers(), 0U);
    startFileWatching();
    EXPECT_EQ(armedTimers(), 1U);
    stopFileWatching();
    EXPECT_EQ(armedTimers(), 0U);
    setModificationTime(file, kBaseSeconds + 5);
    test::letTimePass(2s);
    EXPECT_TRUE(events.empty());

    // Stopping keeps the registration and its reference time, so the change made in between is
    // reported at the first poll after the restart. Unwatching and watching again would have taken
    // the new time as the reference.
    startFileWatching();
    test::letTimePass(500ms);
    EXPECT_EQ(events, std::vector<std::string>{"w:watched.conf"});
    stopFileWatching();
    EXPECT_EQ(armedTimers(), 0U);
}

// Watchers on other threads arm and disarm the poll while the main loop runs its callouts.
TEST_F(FileWatcherTest, WatchersOnOtherThreadsArmAndDisarmThePoll) {
    startFileWatching();
    std::atomic<int> rounds{0};
    std::vector<std::thread> churners;
    for (int t = 0; t < 3; ++t) {
        churners.emplace_back([&] {
            // The limit is checked before a round and counted after it, so two threads may each
            // finish one more round after the third reaches 300, and the total ends between 300
            // and 302.
            while (rounds.load() < 300) {
                FileWatcher transient;
                transient.watch(file);
                transient.unwatch();
                // Each round arms and disarms twice: the explicit unwatch() is the first release,
                // the destructor at the end of the block the second.
                transient.watch(folder.path() / "elsewhere");
                ++rounds;
            }
        });
    }
    EXPECT_TRUE(runEventLoopUntil([&] { return rounds.load() >= 300; }, 60s));
    for (auto& churner : churners) {
        churner.join();
    }
    // With the threads joined, every transient watcher is gone, so no timer may be left behind,
    // whichever order the threads' last calls took.
    EXPECT_EQ(armedTimers(), 0U);

    FileWatcher watcher;
    record(watcher, "w");
    // The registering thread has ended before the change happens. The report must still come
    // through the main loop, not depend on that thread.
    std::thread([&] { watcher.watch(file); }).join();
    EXPECT_EQ(armedTimers(), 1U);
    setModificationTime(file, kBaseSeconds + 5);
    EXPECT_TRUE(runEventLoopUntil([&] { return !events.empty(); }, 60s));
    stopFileWatching();
}

// Watchers come and go on other threads while the main thread polls.
TEST_F(FileWatcherTest, WatchersMayComeAndGoOnOtherThreadsDuringPolls) {
    FileWatcher steady;
    record(steady, "steady");
    steady.watch(file);
    pollWatchedFiles();
    std::atomic<bool> stop{false};
    std::vector<std::thread> churners;
    for (int t = 0; t < 3; ++t) {
        churners.emplace_back([&] {
            while (!stop.load()) {
                FileWatcher transient;
                transient.watch(file);
                transient.watch(folder.path() / "elsewhere");
            }
        });
    }
    for (int i = 1; i <= 50; ++i) {
        // Each pass sets a second not used before, so 50 polls owe `steady` exactly 50 reports.
        // Registrations of the same path by the other threads must neither swallow one nor add
        // one.
        setModificationTime(file, kBaseSeconds + i);
        pollWatchedFiles();
    }
    stop = true;
    for (auto& churner : churners) {
        churner.join();
    }
    // Nothing has changed since the last pass, so this poll only takes in what the threads left
    // behind and must add no event.
    pollWatchedFiles();
    EXPECT_EQ(events.size(), 50U);
}

}  // namespace
}  // namespace qm
