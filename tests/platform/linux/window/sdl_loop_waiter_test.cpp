/*
 * Checks how a MainLoop runs on SDL. Registering a window gives the loop an SDL waiter, events go
 * from SDL's queue to the target registered for their window ID, and the end of the last
 * registration restores the former waiter. The fixture starts SDL with its dummy driver and a
 * hidden window, whose ID the tests use. Most tests queue their work and then call runUntil with a
 * condition and a time limit.
 */
#include "platform/linux/window/sdl_loop_waiter.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/window/sdl_video.h"
#include "sdk/src/common/util/eventfd_waiter.h"
#include "sdk/src/common/util/main_loop.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

struct RecordingTarget : SdlEventTarget {
    std::vector<std::uint8_t> windowEvents;
    bool throwNext = false;
    void handleSdlEvent(SDL_Event const& event) override {
        if (throwNext) {
            // Cleared before the throw, so just one event fails and is lost; the next one is
            // recorded.
            throwNext = false;
            throw std::runtime_error("target failed");
        }
        if (event.type == SDL_WINDOWEVENT)
            windowEvents.push_back(event.window.event);
    }
};

struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

class SdlLoopWaiterTest : public testing::Test {
  protected:
    void SetUp() override {
        // Must be set before SdlVideo::acquire, because SDL picks its driver when video starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        video_ = SdlVideo::acquire();
        window_.reset(SDL_CreateWindow("test", 0, 0, 64, 48, SDL_WINDOW_HIDDEN));
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        id_ = SDL_GetWindowID(window_.get());
    }

    void pushWindowEvent(std::uint32_t windowId, std::uint8_t what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // Members are destroyed in reverse order, so the window goes before this hold on SDL video is
    // released. Likewise headless_ must stay above loop_, whose initializer uses it.
    std::shared_ptr<SdlVideo> video_;
    std::unique_ptr<SDL_Window, SdlWindowDeleter> window_;
    std::uint32_t id_ = 0;
    std::shared_ptr<LoopWaiter> headless_ = std::make_shared<EventFdWaiter>();
    MainLoop loop_{headless_};
};

TEST_F(SdlLoopWaiterTest, RoutesWindowEventsToTheRegisteredTargetOnly) {
    auto target = std::make_shared<RecordingTarget>();
    SdlWindowRegistration registration(loop_, id_, target);
    // No target is registered for this ID. It is queued first, so a misrouted event would sit at
    // the front of the recorded list.
    pushWindowEvent(id_ + 100, SDL_WINDOWEVENT_EXPOSED);
    pushWindowEvent(id_, SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(id_, SDL_WINDOWEVENT_LEAVE);
    EXPECT_TRUE(loop_.runUntil([&] { return target->windowEvents.size() >= 2; }, 10s));
    EXPECT_EQ(target->windowEvents,
              (std::vector<std::uint8_t>{SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_LEAVE}));
}

TEST_F(SdlLoopWaiterTest, ThrowingTargetDoesNotStopTheLoop) {
    auto target = std::make_shared<RecordingTarget>();
    target->throwNext = true;
    SdlWindowRegistration registration(loop_, id_, target);
    pushWindowEvent(id_, SDL_WINDOWEVENT_EXPOSED);
    pushWindowEvent(id_, SDL_WINDOWEVENT_SHOWN);
    EXPECT_TRUE(loop_.runUntil([&] { return !target->windowEvents.empty(); }, 10s));
    EXPECT_EQ(target->windowEvents, (std::vector<std::uint8_t>{SDL_WINDOWEVENT_SHOWN}));
}

TEST_F(SdlLoopWaiterTest, DeadTargetGetsNothing) {
    auto target = std::make_shared<RecordingTarget>();
    std::weak_ptr<RecordingTarget> weak = target;
    SdlWindowRegistration registration(loop_, id_, target);
    // Drops the only strong reference the test holds; weak.expired() at the end then shows that
    // the registration didn't keep the target alive.
    target.reset();
    pushWindowEvent(id_, SDL_WINDOWEVENT_EXPOSED);
    bool ran = false;
    // A dead target can record nothing, so the posted call gives runUntil a condition to end on.
    loop_.post([&] { ran = true; });
    EXPECT_TRUE(loop_.runUntil([&] { return ran; }, 10s));
    EXPECT_TRUE(weak.expired());
}

TEST_F(SdlLoopWaiterTest, CallsPostedFromAnotherThreadWakeTheWait) {
    auto target = std::make_shared<RecordingTarget>();
    SdlWindowRegistration registration(loop_, id_, target);
    bool ran = false;
    std::thread poster([&] { loop_.post([&] { ran = true; }); });
    // No timer is due: only the wake-up can end the wait.
    EXPECT_TRUE(loop_.runUntil([&] { return ran; }, 30s));
    // The thread uses loop_ and ran by reference, so it has to be joined before they go away.
    poster.join();
}

TEST_F(SdlLoopWaiterTest, WakeEndsAWaitWithoutTimeout) {
    SdlLoopWaiter waiter;
    // Before the wait: the wait returns at once instead of sleeping for good.
    waiter.wake();
    // There is no time limit here, so a lost wake would show as a hang and not as a failed
    // expectation.
    waiter.wait(std::nullopt);
    // From another thread, before or during the wait.
    std::thread waker([&] { waiter.wake(); });
    waiter.wait(std::nullopt);
    waker.join();
}

TEST_F(SdlLoopWaiterTest, LastRegistrationGivesTheLoopItsWaiterBack) {
    auto first = std::make_shared<RecordingTarget>();
    auto second = std::make_shared<RecordingTarget>();
    {
        SdlWindowRegistration a(loop_, id_, first);
        { SdlWindowRegistration b(loop_, id_ + 1, second); }
        // One window is still open: the SDL waiter stays.
        auto current = loop_.replaceWaiter(nullptr);
        EXPECT_NE(current, headless_);
        EXPECT_NE(std::dynamic_pointer_cast<SdlLoopWaiter>(current), nullptr);
        loop_.replaceWaiter(current);
    }
    // Getting headless_ back while passing it in proves that it was already installed again.
    EXPECT_EQ(loop_.replaceWaiter(headless_), headless_);
}

TEST_F(SdlLoopWaiterTest, EventsOfTheApplicationBelongToNoWindow) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // A quit event has no window ID field, so the result is empty, whereas the key event yields
    // its 7.
    EXPECT_FALSE(sdlEventWindowId(quit).has_value());
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = 7;
    EXPECT_EQ(sdlEventWindowId(key), std::optional<std::uint32_t>(7));
}

}  // namespace
}  // namespace qm
