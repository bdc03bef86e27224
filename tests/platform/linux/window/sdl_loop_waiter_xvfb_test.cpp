// The loop's waiter with a window on a private X server: the main thread sleeps until the server
// sends, another thread wakes it or a timer is due, and a wake-up from another thread goes nowhere
// near the server.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include "platform/linux/window/sdl_loop_waiter.h"
#include "platform/linux/window/sdl_video.h"
#include "sdk/src/common/util/main_loop.h"
#include "tests/support/thread_wait_state.h"
#include "tests/support/wait_until.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"

// Xlib last: its macros would rename words in the headers above.
#include <X11/Xlib.h>

namespace qm {
namespace {

using namespace std::chrono_literals;

// Counts the window's events and the server's messages that SDL takes in.
struct CountingTarget : SdlEventTarget {
    int motions = 0;
    bool exposed = false;
    void handleSdlEvent(SDL_Event const& event) override {
        if (event.type == SDL_MOUSEMOTION) {
            ++motions;
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            exposed = true;
        }
    }
};

// Every client message the server delivers to the program while it lives.
class ClientMessages {
  public:
    ClientMessages() { SDL_AddEventWatch(&ClientMessages::watch, this); }
    ~ClientMessages() { SDL_DelEventWatch(&ClientMessages::watch, this); }
    ClientMessages(ClientMessages const&) = delete;
    ClientMessages& operator=(ClientMessages const&) = delete;

    int count() const { return count_.load(); }

  private:
    static int watch(void* self, SDL_Event* event) {
        if (event->type == SDL_SYSWMEVENT && event->syswm.msg != nullptr &&
            event->syswm.msg->subsystem == SDL_SYSWM_X11 &&
            event->syswm.msg->msg.x11.event.type == ClientMessage) {
            ++static_cast<ClientMessages*>(self)->count_;
        }
        return 1;
    }
    std::atomic<int> count_{0};
};

struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

class SdlLoopWaiterXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        xvfb_.emplace(640, 480);
        setenv("DISPLAY", xvfb_->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        video_ = SdlVideo::acquire();
        window_.reset(SDL_CreateWindow("waiter", 0, 0, 200, 150, SDL_WINDOW_SHOWN));
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        registration_.emplace(loop_, SDL_GetWindowID(window_.get()), target_);
        ASSERT_TRUE(loop_.runUntil([this] { return target_->exposed; }, 30s));
    }

    void TearDown() override {
        registration_.reset();
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    }

    // True once the main thread is asleep in the waiter's poll.
    bool awaitMainAsleep() const {
        return test::waitUntil([this] {
            auto const call = test::blockedCallOf(main_);
            return call == SYS_poll || call == SYS_ppoll;
        });
    }

    std::optional<test::XvfbDisplay> xvfb_;
    std::shared_ptr<SdlVideo> video_;
    std::unique_ptr<SDL_Window, SdlWindowDeleter> window_;
    std::shared_ptr<CountingTarget> target_ = std::make_shared<CountingTarget>();
    MainLoop loop_;
    std::optional<SdlWindowRegistration> registration_;
    pid_t const main_ = static_cast<pid_t>(::syscall(SYS_gettid));
};

// A wake-up from another thread ends the sleep by itself: no message goes to the server and back,
// which would wake the server and, arriving late, the loop once more.
TEST_F(SdlLoopWaiterXvfb, WakeUpsFromAnotherThreadReachTheSleepingLoopWithoutTheServer) {
    ClientMessages messages;
    constexpr int kPosts = 5;
    std::atomic<int> ran{0};
    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i) {
            ASSERT_TRUE(awaitMainAsleep());
            loop_.post([&] { ++ran; });
            ASSERT_TRUE(test::waitUntil([&] { return ran.load() > i; }));
        }
    });
    // The loop looks at its condition after every pass: once a wake-up, and once the call it brings.
    int passes = 0;
    EXPECT_TRUE(loop_.runUntil(
        [&] {
            ++passes;
            return ran == kPosts;
        },
        30s));
    poster.join();
    EXPECT_EQ(messages.count(), 0);
    EXPECT_LE(passes, 2 * kPosts + 2);
}

// Idle with a timer: the main thread wakes for the firings and little else (a quarter spare for the
// server's late news of the new window and a loaded machine); nothing in between, however long the
// idle lasts.
TEST_F(SdlLoopWaiterXvfb, AnIdleWindowWakesOnlyForADueTimer) {
    int fired = 0;
    loop_.addTimer(20ms, 20ms, [&] { ++fired; });
    long const before = test::sleepsOf(main_);
    int passes = 0;
    ASSERT_TRUE(loop_.runUntil(
        [&] {
            ++passes;
            return fired >= 40;
        },
        60s));
    long const woken = test::sleepsOf(main_) - before;
    // Asleep in the kernel, and not turning round in the loop without sleeping either.
    EXPECT_LE(woken, fired + fired / 4 + 5) << "timer firings " << fired;
    EXPECT_LE(passes, fired + fired / 4 + 5) << "timer firings " << fired;
}

// The server's news wakes the loop at once, however far away its next timer is.
TEST_F(SdlLoopWaiterXvfb, PointerMovesWakeALoopWithNoTimerDue) {
    loop_.addTimer(1h, 0ms, [] {});
    int const before = target_->motions;
    std::thread mover([this] {
        ASSERT_TRUE(awaitMainAsleep());
        test::XTestInput input(xvfb_->name());
        input.moveTo(50, 40);
        input.moveTo(60, 50);
    });
    EXPECT_TRUE(loop_.runUntil([&] { return target_->motions > before; }, 30s));
    mover.join();
}

}  // namespace
}  // namespace qm
