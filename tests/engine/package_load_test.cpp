/*
 * Exercises PackageLoad against a settable loader that records every request and hands out a
 * future whose progress and final state the tests set by hand. The fixture puts that loader in
 * scope, and the load under test is given only a package name and a reuse flag, so the recorded
 * call shows what it derived from them. One test moves the start to a worker thread, while the
 * main thread reads the load and drives the future.
 */
#include "engine/package_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sdk/src/common/util/context_scope.h"
#include "tests/engine/settable_data_loader.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

class PackageLoadTest : public ::testing::Test {
  protected:
    test::TempFolder folder;
    test::SettableDataLoader loader{folder.path()};
    // Declared last because it takes the loader's address: members are destroyed in reverse order,
    // so the scope ends before the loader, and the loader before its folder.
    ContextScope scope{static_cast<DataLoader*>(&loader)};
};

TEST_F(PackageLoadTest, LoadsOnceFromTheReleasesFolderAndScalesProgress) {
    PackageLoad load(L"Foo.zip", false);
    EXPECT_FALSE(load.future());
    EXPECT_FLOAT_EQ(load.progress(), 0.0F);

    const auto first = load.start();
    // A repeated start must return the same future and leave a single recorded call.
    const auto second = load.start();
    EXPECT_EQ(first, second);
    EXPECT_EQ(load.future(), first);
    ASSERT_EQ(loader.calls().size(), 1u);
    EXPECT_EQ(loader.calls()[0].urlPath, L"files/releases/Foo.zip");
    EXPECT_EQ(loader.calls()[0].cachePath, L"Foo.zip");
    EXPECT_TRUE(loader.calls()[0].allowStaleCopy);
    EXPECT_FALSE(loader.calls()[0].reuse);
    EXPECT_EQ(first->localPath(), folder.path() / "Foo.zip");

    struct Case {
        float future;
        float expected;
    };
    // Progress is clamped to 0..1 and then scaled by 0.9: 0.5 gives 0.45, while 1.5 counts as 1
    // and gives 0.9.
    for (const Case& c :
         {Case{0.0F, 0.0F}, Case{0.5F, 0.45F}, Case{1.0F, 0.9F}, Case{1.5F, 0.9F}, Case{-1.0F, 0.0F}}) {
        loader.onlyFuture()->progressValue = c.future;
        EXPECT_FLOAT_EQ(load.progress(), c.expected) << c.future;
    }
}

TEST_F(PackageLoadTest, ReuseIsPassedOn) {
    PackageLoad load(L"Foo.zip", true);
    load.start();
    ASSERT_EQ(loader.calls().size(), 1u);
    EXPECT_TRUE(loader.calls()[0].reuse);
}

// The main thread reads the future and the progress while a worker starts the load and polls it.
TEST_F(PackageLoadTest, MainThreadSeesTheFutureTheWorkerPublishes) {
    PackageLoad load(L"Foo.zip", true);
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        const auto future = load.start();
        ended = test::waitUntil([&] { return future->state() == TaskState::Done; });
    });

    // The future must be published before the loop below, which reaches it through the loader.
    ASSERT_TRUE(test::waitUntil([&] { return load.future() != nullptr; }));
    float lastProgress = 0.0F;
    for (int i = 1; i <= 100; ++i) {
        loader.onlyFuture()->progressValue = static_cast<float>(i) / 100.0F;
        const float progress = load.progress();
        EXPECT_GE(progress, lastProgress);
        EXPECT_LE(progress, 0.9F);
        lastProgress = progress;
    }
    // Ends the worker's polling, so that the join below can return.
    loader.onlyFuture()->finish(TaskState::Done);
    EXPECT_TRUE(test::waitUntil([&] { return ended.load(); }));
    worker.join();
    EXPECT_FLOAT_EQ(load.progress(), 0.9F);
}

}  // namespace
}  // namespace qm
