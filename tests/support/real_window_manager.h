// RealWindowManager: one of the window managers people run, on a test's private display, with a home
// and configuration of its own inside a temporary folder (never the user's), so a window test can
// watch what each does to a window: started, killed, started again, or replaced by a second one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tests/support/child_process.h"

namespace qm::test {

enum class WindowManagerKind {
    Openbox,
    Fluxbox,
    Twm,
    Icewm,
    Jwm,
    Fvwm,
    Herbstluftwm,
    Metacity,
    Awesome,
    Pekwm,
    Marco
};

// "openbox", "fluxbox", ...: the program's name, also for test names.
std::string windowManagerName(WindowManagerKind kind);

// True while some client manages the display's windows (holds the root's redirection).
bool isDisplayManaged(std::string const& display);

class RealWindowManager {
  public:
    // Starts it on the display and waits until it manages the screen. Throws std::runtime_error when
    // it cannot be started or does not take the screen within the safety-net time.
    RealWindowManager(WindowManagerKind kind, std::string const& display);
    ~RealWindowManager();
    RealWindowManager(RealWindowManager const&) = delete;
    RealWindowManager& operator=(RealWindowManager const&) = delete;

    WindowManagerKind kind() const { return kind_; }

    // Kills it with SIGKILL, as a crash does, and waits until the server has let go of its windows.
    void kill();
    // Starts it again after kill() and waits until it manages the screen.
    void start();
    // Starts a second instance with its flag to take the screen from a running manager and waits until the
    // first has gone and the second manages the screen.
    void replace();

    // What it wrote on standard output and error, for a failing test's message.
    std::string output() const;

  private:
    struct Home;
    ChildProcess launch(bool replacing);

    WindowManagerKind kind_;
    std::string display_;
    std::unique_ptr<Home> home_;
    std::optional<ChildProcess> process_;
};

}  // namespace qm::test
