// Journey: one end-to-end walk through the real program as a person would take it. The program's own
// entry runs on the test's main thread against a private X server, a JourneySandbox and a
// JourneyServer; the journey's script runs on a driver thread. The driver reads the component tree
// only through calls run on the main thread, moves, clicks and types through XTest, waits on
// conditions with deadlines and leaves a PNG of the window at each named step and on failure in the
// journey's own build folder. One journey per test process: the paths are read once per process.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "sdk/src/common/util/main_loop.h"
#include "tests/support/journey_sandbox.h"
#include "tests/support/journey_server.h"
#include "tests/support/xtest_input.h"
#include "tests/support/xvfb_display.h"
#include "ui/gfx/irect.h"
#include "ui/gfx/isize.h"

namespace qm::test {

// A main-thread call or a wait did not end before its deadline.
struct JourneyTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class JourneyDriver {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kDeadline{60};

    // Where the window is on the screen, in device pixels; asked on the main thread. Nothing: no window.
    using WindowRect = std::function<std::optional<gfx::IRect>()>;

    // The screen is the display's whole area: screenshots are cut to it.
    JourneyDriver(const std::string& display, gfx::IRect screen, boost::filesystem::path folder,
                  WindowRect windowRect);

    // Runs `call` on the main thread between two passes of its loop and returns what it returns (or
    // throws what it throws). Throws JourneyTimeout when the loop does not run it before the deadline
    // or the program has ended.
    template <typename F>
    auto onMainThread(F&& call, std::chrono::milliseconds deadline = kDeadline) -> decltype(call()) {
        using Result = decltype(call());
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> result = promise->get_future();
        mainLoop().post([promise, call = std::forward<F>(call)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    call();
                    promise->set_value();
                } else {
                    promise->set_value(call());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        const auto until = Clock::now() + deadline;
        while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (programEnded_ || Clock::now() >= until)
                throw JourneyTimeout("the main thread did not run a call in time");
        }
        return result.get();
    }

    // Looks at `condition` on the main thread until it holds; false when it still does not at the
    // deadline.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kDeadline);

    // The window's pixels as the X server shows them, written to <folder>/<number>-<step>.png.
    // Returns the file; empty when there is no window.
    boost::filesystem::path screenshot(const std::string& step);

    XTestInput& input() { return input_; }
    // Moves the pointer to a point of the window (device pixels from its top-left corner) and clicks.
    void clickAt(int x, int y, int button = 1);

    // Set by the journey once the program's entry has returned.
    void setProgramEnded() { programEnded_ = true; }
    bool programEnded() const { return programEnded_; }

  private:
    XTestInput input_;
    gfx::IRect screen_;
    boost::filesystem::path folder_;
    WindowRect windowRect_;
    int shots_ = 0;
    std::atomic<bool> programEnded_{false};
};

class Journey {
  public:
    // The X server, the server, the sandbox (in that order) and the journey's folder
    // (<build>/tests/journeys/<name>, emptied first). DISPLAY names the private server from now on.
    // The screen is kScreenWidth x kScreenHeight unless given.
    explicit Journey(const std::string& name, gfx::ISize screen = {kScreenWidth, kScreenHeight});
    ~Journey();
    Journey(const Journey&) = delete;
    Journey& operator=(const Journey&) = delete;

    JourneyServer& server() { return server_; }
    // The private X server's name, ":N".
    const std::string& displayName() const { return xvfb_.name(); }
    gfx::ISize screenSize() const { return screen_; }
    JourneySandbox& sandbox() { return *sandbox_; }
    const boost::filesystem::path& folder() const { return folder_; }

    // Runs `program` (the program's entry with its arguments) on this thread and `drive` on the driver
    // thread, and returns the program's result. When the script throws or a test assertion failed in
    // it, a screenshot "failure" is taken and the program's loop is stopped, so the journey ends.
    int run(const std::function<int()>& program, const std::function<void(JourneyDriver&)>& drive,
            JourneyDriver::WindowRect windowRect);

    // Larger than the installer window, which opens at 1425 x 675.
    static constexpr int kScreenWidth = 1920;
    static constexpr int kScreenHeight = 1200;

  private:
    gfx::ISize screen_;
    XvfbDisplay xvfb_;
    std::optional<ScopedEnvironment> display_;
    std::optional<ScopedEnvironment> videoDriver_;
    JourneyServer server_;
    std::unique_ptr<JourneySandbox> sandbox_;
    boost::filesystem::path folder_;
};

}  // namespace qm::test
