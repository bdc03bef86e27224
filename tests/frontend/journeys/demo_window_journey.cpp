// The run command's window road: `scripts/demo --window` on the journey's bundle, with the private X
// server as the display. The unattended first run hands over (exit code 2), the installed copy opens
// its window, which maps and is photographed, and a delete-window message from the window manager's
// side ends the demo with 0 after it listed the sandbox.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/process_status.h"
#include "tests/support/journey.h"
#include "tests/support/source_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/xtest_input.h"
#include "ui/gfx/image.h"

// Last: Xlib defines macros (None, Status, Bool) that the headers above would trip over.
#include <X11/Xlib.h>

extern char** environ;

namespace qm {
namespace {

namespace fs = boost::filesystem;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

bool hasTitle(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool same = std::string(name) == title;
    XFree(name);
    return same;
}

std::optional<Window> findTitled(Display* display, Window parent, const char* title) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (hasTitle(display, children[i], title))
            found = children[i];
        else
            found = findTitled(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// What a window manager sends when the user closes the window.
void sendDeleteWindow(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

TEST(DemoWindow, TheWindowRoadOpensTheInstalledCopyAndEndsWhenItCloses) {
    test::Journey journey("demo-window");
    const fs::path bundle = fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
    const std::filesystem::path demo = test::sourceFolder(__FILE__) / "../../../scripts/demo";
    test::TempFolder sandbox;

    SpawnRequest request;
    request.program = "/bin/bash";
    request.arguments = {demo.lexically_normal().string(), "--window", bundle.string(),
                         (sandbox.path() / "root").string()};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    request.environment = environment;
    ChildProcess::SpawnResult spawned = ChildProcess::spawn(request);
    ASSERT_TRUE(spawned.child) << "errno " << spawned.error;
    ChildProcess& child = *spawned.child;

    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(journey.displayName().c_str()));
    ASSERT_TRUE(display);
    std::optional<Window> window;
    const bool mapped = test::waitUntil(
        [&] {
            window = findTitled(display.get(), DefaultRootWindow(display.get()), "Quillmarsh Installer");
            // A demo that ended early shows no window: the wait ends with it.
            return (window && isViewable(display.get(), *window)) || child.status() == ProcessStatus::Exited;
        },
        std::chrono::seconds(240));
    if (!mapped || child.status() == ProcessStatus::Exited) {
        child.wait();
        FAIL() << "no installer window mapped; the demo ended with "
               << (child.exitCode() ? std::to_string(*child.exitCode()) : "no exit code");
    }

    XWindowAttributes attributes{};
    XGetWindowAttributes(display.get(), *window, &attributes);
    int x = 0, y = 0;
    Window ignored = 0;
    XTranslateCoordinates(display.get(), *window, DefaultRootWindow(display.get()), 0, 0, &x, &y, &ignored);
    EXPECT_GT(attributes.width, 0);
    test::XTestInput input(journey.displayName());
    const std::vector<std::uint32_t> pixels = input.capture(x, y, attributes.width, attributes.height);
    const auto image = gfx::Image::makeFromPixels(attributes.width, attributes.height, pixels.data(),
                                                  std::size_t(attributes.width) * 4);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePng((journey.folder() / "01-window.png").c_str()));

    sendDeleteWindow(display.get(), *window);
    child.wait();
    EXPECT_EQ(child.exitCode(), std::optional<int>(0));
}

}  // namespace
}  // namespace qm
