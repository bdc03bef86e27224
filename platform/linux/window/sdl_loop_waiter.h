// SdlLoopWaiter: the main loop's waiter while a window is open. On X it sleeps in poll on the server's
// connection and an eventfd up to the loop's next timer, so that only the server's news, a wake-up
// from another thread or a due timer ends the sleep; on other video drivers (the dummy one) it sleeps
// in SDL's event wait and is woken by an event pushed from any thread. Either way it hands every
// window event to the target registered for that window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <SDL.h>

#include "platform/linux/posix/wake_event.h"
#include "platform/linux/window/x11_connection.h"
#include "sdk/src/common/util/loop_waiter.h"

namespace qm {

class MainLoop;

// Where a wait with nothing queued sleeps; empty: in SDL's timed wait. Tests that run the loop on a
// virtual clock move that clock on by the wait instead. Main thread only; returns the previous one.
using SdlIdleSleep = std::function<void(std::chrono::nanoseconds)>;
SdlIdleSleep setSdlIdleSleep(SdlIdleSleep sleep);

// What receives the SDL events of one window.
class SdlEventTarget {
  public:
    virtual ~SdlEventTarget() = default;
    virtual void handleSdlEvent(SDL_Event const& event) = 0;
};

// The window an event belongs to; none for events of the whole application.
std::optional<std::uint32_t> sdlEventWindowId(SDL_Event const& event);

class SdlLoopWaiter final : public LoopWaiter {
  public:
    // SDL video must be running (SdlVideo) while the waiter is used. Sleeps in SDL's event wait.
    SdlLoopWaiter();
    // Sleeps on the X connection of the window's display when it has one, else as above.
    explicit SdlLoopWaiter(SDL_Window* window);

    void wait(std::optional<std::chrono::nanoseconds> timeout) override;
    void wake() noexcept override;

    // Events of the window go to the target while it lives (a dropped file's name is freed after
    // the target has seen it); a second registration replaces the first. The window system's own
    // messages go to every target.
    void addTarget(std::uint32_t windowId, std::weak_ptr<SdlEventTarget> target);
    void removeTarget(std::uint32_t windowId);
    bool hasTargets() const { return !targets_.empty(); }

  private:
    void waitInSdl(std::optional<std::chrono::nanoseconds> timeout);
    void waitOnX(std::optional<std::chrono::nanoseconds> timeout);
    // SDL's queue as it stands, without asking the server.
    void dispatchQueued();
    void dispatch(SDL_Event const& event);

    std::uint32_t wakeType_;
    std::atomic<bool> wakePending_{false};
    // Set on X only, for the waiter's life: wake() reads them from any thread.
    std::optional<X11Connection> const x_;
    std::optional<WakeEvent> const xWake_;
    std::map<std::uint32_t, std::weak_ptr<SdlEventTarget>> targets_;
};

// Routes one window's events while it lives: the first registration puts the process-wide SDL waiter
// into the loop, the last one gives the loop its previous waiter back.
class SdlWindowRegistration {
  public:
    SdlWindowRegistration(MainLoop& loop, std::uint32_t windowId, std::weak_ptr<SdlEventTarget> target);
    ~SdlWindowRegistration();
    SdlWindowRegistration(SdlWindowRegistration const&) = delete;
    SdlWindowRegistration& operator=(SdlWindowRegistration const&) = delete;

  private:
    MainLoop& loop_;
    std::uint32_t windowId_;
};

}  // namespace qm
