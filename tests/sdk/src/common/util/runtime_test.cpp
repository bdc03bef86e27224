/*
 * Checks the reference-counted start and stop of the shared services: heart beat, task queues,
 * file watching and modlet factory. The first acquireRuntime starts them and calls the theme and
 * initFonts hooks; the last releaseRuntime calls freeFonts and stops them. The hooks record their
 * calls and look at the services at that moment, which pins the order of start and stop. Thread
 * counts show that no worker outlives the last release.
 */
#include "sdk/src/common/util/runtime.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/file_watcher.h"
#include "sdk/src/common/util/global_task_queues.h"
#include "sdk/src/common/util/heart_beat.h"
#include "sdk/src/common/util/modlet_factory.h"
#include "sdk/src/common/util/resource.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/thread_count.h"

namespace qm {
namespace {

bool servicesUp() {
    bool queuesUp = true;
    for (std::size_t i = 0; i < kGlobalTaskQueueCount; ++i) {
        queuesUp = queuesUp && globalTaskQueue(i) != nullptr;
    }
    return heartBeat() != nullptr && queuesUp && isFileWatching();
}

// Not the opposite of servicesUp: a half-started runtime fails both, so a leftover single service
// is noticed.
bool servicesDown() {
    bool queuesDown = true;
    for (std::size_t i = 0; i < kGlobalTaskQueueCount; ++i) {
        queuesDown = queuesDown && globalTaskQueue(i) == nullptr;
    }
    return heartBeat() == nullptr && queuesDown && !isFileWatching();
}

// The runtime is shared by the whole process, so each test must start from a count of zero and
// return to it.
class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::processSandboxRoot();
        ASSERT_EQ(runtimeReferenceCount(), 0);
        // Taken before anything starts, as the level the thread count has to fall back to.
        threadsBefore = test::threadCountBaseline();
    }
    void TearDown() override {
        // Cleared before the releases below, because the hooks refer to the fixture or to locals
        // of a test that has already ended.
        setRuntimeGuiHooks({});
        // Returns references a test left behind, whether on purpose or because an assertion ended
        // it early.
        while (runtimeReferenceCount() > 0) {
            releaseRuntime();
        }
    }

    // Hooks that log what they saw of the runtime when they were called.
    RuntimeGuiHooks recordingHooks() {
        return {
            [this] {
                calls.push_back("theme");
                // The theme hook may already rely on the resource folder and on running services.
                EXPECT_FALSE(resourceFolder().empty());
                EXPECT_TRUE(servicesUp());
            },
            [this] {
                calls.push_back("initFonts");
                // Kept so that freeFonts can check that the cache still holds the very same
                // object.
                fontBytes = Resource::load(kFontName);
            },
            [this] {
                calls.push_back("freeFonts");
                // Typefaces wrap the cached resource bytes without copying: they must still be there.
                ASSERT_NE(fontBytes, nullptr);
                EXPECT_EQ(fontBytes->name, kFontName);
                EXPECT_EQ(Resource::load(kFontName), fontBytes);
                // Shutdown is under way here: file watching has stopped, but the heart beat,
                // queues and factory must outlast the fonts.
                EXPECT_FALSE(isFileWatching());
                EXPECT_NE(heartBeat(), nullptr);
                EXPECT_NE(globalTaskQueue(0), nullptr);
                EXPECT_FALSE(factory.expired());
            },
        };
    }

    static constexpr wchar_t const* kFontName = L"fonts/probe.ttf";

    std::size_t threadsBefore = 0;
    std::vector<std::string> calls;
    Resource const* fontBytes = nullptr;
    // Weak, so that watching the factory does not keep it alive. It has to be set after
    // acquireRuntime and before the last release, or the check in freeFonts fails.
    boost::weak_ptr<ModletFactory> factory;
};

TEST_F(RuntimeTest, OnlyTheOutermostPairStartsAndStopsTheServices) {
    setRuntimeGuiHooks(recordingHooks());
    acquireRuntime();
    factory = ModletFactory::instance();
    acquireRuntime();
    EXPECT_EQ(runtimeReferenceCount(), 2);
    EXPECT_TRUE(servicesUp());
    EXPECT_EQ(calls, (std::vector<std::string>{"theme", "initFonts"}));

    // The count falls from 2 to 1, so nothing stops and no hook is called.
    releaseRuntime();
    EXPECT_TRUE(servicesUp());
    EXPECT_EQ(calls.size(), 2U);

    releaseRuntime();
    EXPECT_EQ(runtimeReferenceCount(), 0);
    EXPECT_TRUE(servicesDown());
    EXPECT_TRUE(factory.expired());
    EXPECT_EQ(calls, (std::vector<std::string>{"theme", "initFonts", "freeFonts"}));
    EXPECT_TRUE(test::waitForThreadCountAtMost(threadsBefore));

    // A later start makes fresh queues with running workers.
    acquireRuntime();
    // Set anew because the first factory is gone and the recording hooks are still installed;
    // freeFonts would find the old pointer expired.
    factory = ModletFactory::instance();
    EXPECT_TRUE(servicesUp());
    EXPECT_TRUE(globalTaskQueue(0)->isRunning());
    releaseRuntime();
    EXPECT_TRUE(servicesDown());
    EXPECT_TRUE(test::waitForThreadCountAtMost(threadsBefore));
}

TEST_F(RuntimeTest, RunsWithoutAnyToolkitHooks) {
    acquireRuntime();
    EXPECT_TRUE(servicesUp());
    releaseRuntime();
    EXPECT_TRUE(servicesDown());
}

TEST_F(RuntimeTest, FailedStartLeavesNothingRunning) {
    for (std::string const failing : {"theme", "initFonts"}) {
        calls.clear();
        // These hooks hold the loop variable by reference, so they are cleared after the loop
        // before the next start.
        RuntimeGuiHooks hooks{
            [&] {
                calls.push_back("theme");
                if (failing == "theme") {
                    throw std::runtime_error("no theme");
                }
            },
            [&] {
                calls.push_back("initFonts");
                if (failing == "initFonts") {
                    throw std::runtime_error("no fonts");
                }
            },
            [&] { calls.push_back("freeFonts"); },
        };
        setRuntimeGuiHooks(hooks);
        EXPECT_THROW(acquireRuntime(), std::runtime_error) << failing;
        // A start that throws must not count, or the next acquireRuntime would take the services
        // for running and skip the start.
        EXPECT_EQ(runtimeReferenceCount(), 0);
        EXPECT_TRUE(servicesDown()) << failing;
        EXPECT_EQ(calls.back(), failing);  // fonts that never started are not freed
        EXPECT_TRUE(test::waitForThreadCountAtMost(threadsBefore)) << failing;
    }
    // And the next start works.
    setRuntimeGuiHooks({});
    acquireRuntime();
    EXPECT_TRUE(servicesUp());
    releaseRuntime();
}

TEST_F(RuntimeTest, ReleaseWithoutAcquireDoesNothing) {
    // An extra release must not push the count to -1, since the next acquire would then reach 0
    // rather than 1. The reference taken below is returned by TearDown.
    releaseRuntime();
    EXPECT_EQ(runtimeReferenceCount(), 0);
    acquireRuntime();
    EXPECT_EQ(runtimeReferenceCount(), 1);
    EXPECT_TRUE(servicesUp());
}

}  // namespace
}  // namespace qm
