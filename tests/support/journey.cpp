/*
 * Runs a program's entry on the calling thread while a second thread plays a script against its
 * window. The script reaches the program's state by posting calls to the main loop and waiting for
 * their results, so it makes progress only while that loop runs. programEnded_ tells it that no
 * loop will serve it any more, and run() sets the flag before joining the thread. A failing script
 * takes a last screenshot and asks the loop to stop, which lets the entry return.
 */
#include "tests/support/journey.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <thread>

#include "sdk/src/common/util/event_loop.h"
#include "ui/gfx/image.h"

#ifndef QM_JOURNEY_DIR
#error "QM_JOURNEY_DIR must name the build folder of the journeys"
#endif

namespace qm::test {

namespace fs = boost::filesystem;

JourneyDriver::JourneyDriver(const std::string& display, gfx::IRect screen, fs::path folder,
                             WindowRect windowRect)
    : input_(display), screen_(screen), folder_(std::move(folder)), windowRect_(std::move(windowRect)) {}

bool JourneyDriver::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    // The condition is looked at at least once. A look the main thread does not run in time throws
    // JourneyTimeout; false means the condition was looked at and did not hold.
    while (!onMainThread(condition, deadline)) {
        if (Clock::now() >= until)
            return false;
        // Looks again after the main thread has had a few passes of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

fs::path JourneyDriver::screenshot(const std::string& step) {
    std::optional<gfx::IRect> rect = programEnded_ ? std::nullopt : onMainThread(windowRect_);
    if (!rect || !rect->intersect(screen_))
        return {};
    const int width = int(rect->width());
    const int height = int(rect->height());
    const std::vector<std::uint32_t> pixels = input_.capture(rect->left, rect->top, width, height);
    // Rows are packed at four bytes a pixel, so a width of 800 gives a row of 3200 bytes.
    const auto image = gfx::Image::makeFromPixels(width, height, pixels.data(), std::size_t(width) * 4);
    ++shots_;
    char number[16];
    std::snprintf(number, sizeof number, "%02d", shots_);
    const fs::path file = folder_ / (std::string(number) + "-" + step + ".png");
    if (!image || !image->writePng(file.c_str()))
        ADD_FAILURE() << "could not write " << file;
    return file;
}

void JourneyDriver::clickAt(int x, int y, int button) {
    const std::optional<gfx::IRect> rect = onMainThread(windowRect_);
    if (!rect)
        throw std::runtime_error("no window to click into");
    input_.moveTo(rect->left + x, rect->top + y);
    input_.click(button);
}

Journey::Journey(const std::string& name, gfx::ISize screen)
    : screen_(screen), xvfb_(screen.width, screen.height), folder_(fs::path(QM_JOURNEY_DIR) / name) {
    display_.emplace("DISPLAY", xvfb_.name());
    videoDriver_.emplace("SDL_VIDEODRIVER", "x11");
    sandbox_ = std::make_unique<JourneySandbox>(server_.url());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
}

// Members go in reverse order of declaration: the sandbox before the server whose address it was
// given, and the X server after the environment settings that name it.
Journey::~Journey() = default;

int Journey::run(const std::function<int()>& program, const std::function<void(JourneyDriver&)>& drive,
                 JourneyDriver::WindowRect windowRect) {
    JourneyDriver driver(xvfb_.name(), gfx::IRect::makeWH(screen_.width, screen_.height), folder_,
                         std::move(windowRect));
    std::thread driverThread([&] {
        bool failed = false;
        // An exception leaving a thread's function would end the whole process, so it becomes a
        // test failure here.
        try {
            drive(driver);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "journey script: " << e.what();
            failed = true;
        }
        if (failed || ::testing::Test::HasFailure()) {
            try {
                driver.screenshot("failure");
            } catch (const std::exception&) {
                // The window is gone already; the failure is reported above.
            }
            // Posted rather than called, so the loop is stopped from its own thread.
            mainLoop().post([] { stopEventLoop(); });
        }
    });
    int result = -1;
    try {
        result = program();
    } catch (...) {
        // Destroying a thread that is still joinable ends the process, so this path joins too. The
        // flag comes first: a script waiting in onMainThread checks it about every 20 ms and gives
        // up instead of holding the join until its deadline.
        driver.setProgramEnded();
        driverThread.join();
        throw;
    }
    driver.setProgramEnded();
    driverThread.join();
    return result;
}

}  // namespace qm::test
