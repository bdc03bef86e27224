/*
 * Runs a window manager as a child process and asks the X server whether it has taken the screen.
 * The constructor builds a private home and calls start(), which launches the program, waits for
 * the root window's redirection and then for a probe window to become viewable. kill() waits until
 * the redirection is gone, so start() can follow it, while replace() launches a second instance
 * and moves it into process_. A wait that fails throws std::runtime_error.
 */
#include "tests/support/real_window_manager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <stdexcept>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_display.h"

namespace qm::test {

namespace {

using namespace std::chrono_literals;

// A manager takes a screen in well under this even in a loaded sanitizer run; only a safety net.
constexpr auto kTakeLimit = 30s;

// Whether the manager shows a window mapped now: past its start-up, in which some drop the map
// requests that come (openbox now and then, on a loaded machine). A window asking to be shown before
// then would never be.
bool mapsWindows(std::string const& display) {
    auto const connection = openXDisplay(display);
    Display* const d = connection.get();
    Window const probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Placed where it says, or twm would wait for a person to place it.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    XSetWMNormalHints(d, probe, &hints);
    XMapWindow(d, probe);
    XSync(d, False);
    // Two seconds is the limit for one probe. start() calls this again with a fresh window,
    // because a map request dropped during start-up would leave this one hidden for good.
    bool const shown = waitUntil(
        [&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, probe, &a) != 0 && a.map_state == IsViewable;
        },
        2s);
    XDestroyWindow(d, probe);
    XSync(d, False);
    return shown;
}

}  // namespace

struct RealWindowManager::Home {
    TempFolder folder{"qm-wm-"};
};

// launch() runs this string as the program, so it has to be the executable's name and not just a
// label.
std::string windowManagerName(WindowManagerKind kind) {
    switch (kind) {
        case WindowManagerKind::Openbox:
            return "openbox";
        case WindowManagerKind::Fluxbox:
            return "fluxbox";
        case WindowManagerKind::Twm:
            return "twm";
        case WindowManagerKind::Icewm:
            return "icewm";
        case WindowManagerKind::Jwm:
            return "jwm";
        case WindowManagerKind::Fvwm:
            return "fvwm";
        case WindowManagerKind::Herbstluftwm:
            return "herbstluftwm";
        case WindowManagerKind::Metacity:
            return "metacity";
        case WindowManagerKind::Awesome:
            return "awesome";
        case WindowManagerKind::Pekwm:
            return "pekwm";
        case WindowManagerKind::Marco:
            return "marco";
    }
    return "unknown";
}

bool isDisplayManaged(std::string const& display) {
    auto connection = openXDisplay(display);
    XWindowAttributes root{};
    if (XGetWindowAttributes(connection.get(), DefaultRootWindow(connection.get()), &root) == 0)
        return false;
    // all_event_masks joins what all clients selected. X lets only one client at a time select
    // this redirection on a window, so the bit on the root means that a manager is present.
    return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

RealWindowManager::RealWindowManager(WindowManagerKind kind, std::string const& display)
    : kind_(kind), display_(display), home_(std::make_unique<Home>()) {
    home_->folder.makeFolder(".config", 0700);
    home_->folder.makeFolder(".cache", 0700);
    home_->folder.makeFolder(".local/share", 0700);
    home_->folder.makeFolder("run", 0700);
    if (kind == WindowManagerKind::Awesome) {
        // Debian's own configuration without its panel: the screen is the window's room.
        std::string config = readFileText("/etc/xdg/awesome/rc.lua");
        std::string const panel = "s.mywibox = awful.wibar({ position = \"top\", screen = s })";
        // The text must match the installed file exactly; a changed configuration throws here
        // rather than leaving a panel that takes room from the windows under test.
        auto const at = config.find(panel);
        if (at == std::string::npos)
            throw std::runtime_error("awesome's configuration has no panel where expected");
        config.replace(at, panel.size(), "s.mywibox = { setup = function() end }");
        home_->folder.makeFolder(".config/awesome", 0700);
        home_->folder.writeFile(".config/awesome/rc.lua", config);
    }
    start();
}

// Defined here because unique_ptr needs the complete Home to delete it. Members go in reverse
// order, so process_ is destroyed before the folder it works in.
RealWindowManager::~RealWindowManager() = default;

ChildProcess RealWindowManager::launch(bool replacing) {
    auto const home = home_->folder.path().string();
    std::vector<std::string> words = {windowManagerName(kind_)};
    if (replacing)
        words.push_back(kind_ == WindowManagerKind::Fvwm ? "-r" : "--replace");
    // Every folder variable points below the temporary home. The memory backend keeps GSettings
    // changes inside the process, so nothing is read from or saved to the user's settings.
    std::vector<std::string> const environment = {
        "DISPLAY=" + display_,
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_RUNTIME_DIR=" + home + "/run",
        "GSETTINGS_BACKEND=memory",
        "NO_AT_BRIDGE=1",
    };
    return ChildProcess(words, environment, home + "/output.txt");
}

void RealWindowManager::start() {
    process_.emplace(launch(false));
    // The wait also ends when the process exits, so a manager that dies at once fails without
    // using up the 30 seconds. The second running() check tells that case from success.
    if (!waitUntil([&] { return isDisplayManaged(display_) || !process_->running(); }, kTakeLimit) ||
        !process_->running()) {
        throw std::runtime_error(windowManagerName(kind_) + " did not take the screen: " + output());
    }
    // Holding the redirection is not enough: a manager can own the screen and still drop map
    // requests, so a window has to be seen as well.
    if (!waitUntil([&] { return mapsWindows(display_) || !process_->running(); }, kTakeLimit) ||
        !process_->running()) {
        throw std::runtime_error(windowManagerName(kind_) + " shows no window: " + output());
    }
}

void RealWindowManager::kill() {
    // SIGKILL leaves the manager no chance to clean up. The server drops its redirection once the
    // connection closes, and the wait below watches for that.
    process_->kill(SIGKILL);
    if (!waitUntil([&] { return !isDisplayManaged(display_); }, kTakeLimit))
        throw std::runtime_error("the server still redirects the screen after " + windowManagerName(kind_) +
                                 " was killed");
}

void RealWindowManager::replace() {
    ChildProcess second = launch(true);
    // The first manager must be gone before the display is asked, since its own redirection would
    // otherwise pass for the second one's.
    if (!process_->wait(kTakeLimit))
        throw std::runtime_error("the first " + windowManagerName(kind_) + " did not give way: " + output());
    if (!waitUntil([&] { return isDisplayManaged(display_) || !second.running(); }, kTakeLimit) ||
        !second.running()) {
        throw std::runtime_error("the second " + windowManagerName(kind_) +
                                 " did not take the screen: " + output());
    }
    // Until here the second instance is held by a local, so a throw above leaves process_ with the
    // first.
    process_.reset();
    process_.emplace(std::move(second));
}

std::string RealWindowManager::output() const {
    auto lines = readFileLines(home_->folder.path() / "output.txt");
    std::string text;
    for (auto const& line : lines)
        text += line + "\n";
    return text;
}

}  // namespace qm::test
