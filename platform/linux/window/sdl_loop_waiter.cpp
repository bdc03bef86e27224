/*
 * Puts the main thread to sleep until an event, a wake-up or a timeout, then empties SDL's queue
 * and hands each event to the target registered for its window. A wait takes one of two paths:
 * polling the X connection together with an eventfd, or SDL's own event wait, which a pushed user
 * event ends. The wake-up must match the path, so wake() chooses by the same members that were
 * fixed at construction. Window registrations share one process-wide waiter, which goes into the
 * loop with the first of them and comes out with the last.
 */
#include "platform/linux/window/sdl_loop_waiter.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/posix/timed_poll.h"
#include "sdk/src/common/util/callback_guard.h"
#include "sdk/src/common/util/main_loop.h"

namespace qm {

// SDL_Event is a union, so the id has to be read from the member that belongs to the event's type.
// SDL_QUIT, for instance, ends in the default branch and reaches no target.
std::optional<std::uint32_t> sdlEventWindowId(SDL_Event const& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return event.key.windowID;
        case SDL_TEXTEDITING:
            return event.edit.windowID;
        case SDL_TEXTINPUT:
            return event.text.windowID;
        case SDL_MOUSEMOTION:
            return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return event.button.windowID;
        case SDL_MOUSEWHEEL:
            return event.wheel.windowID;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE:
            return event.drop.windowID;
        default:
            return std::nullopt;
    }
}

namespace {
SdlIdleSleep& idleSleep() {
    static SdlIdleSleep sleep;
    return sleep;
}
}  // namespace

SdlIdleSleep setSdlIdleSleep(SdlIdleSleep sleep) {
    return std::exchange(idleSleep(), std::move(sleep));
}

SdlLoopWaiter::SdlLoopWaiter() : SdlLoopWaiter(nullptr) {}

// The order of the members matters: xWake_ is built by looking at x_, so x_ must be declared
// before it.
SdlLoopWaiter::SdlLoopWaiter(SDL_Window* window)
    : wakeType_(SDL_RegisterEvents(1)),
      x_(X11Connection::of(window)),
      xWake_(x_ ? std::make_optional<WakeEvent>() : std::nullopt) {
    // SDL_RegisterEvents returns this value when no user event numbers are left.
    if (wakeType_ == static_cast<std::uint32_t>(-1)) {
        throw std::runtime_error("Cannot register the SDL wake-up event");
    }
}

void SdlLoopWaiter::wait(std::optional<std::chrono::nanoseconds> timeout) {
    // The hook is looked up on every wait, so one set while an X waiter is in use takes effect
    // with the next wait.
    if (x_ && !idleSleep()) {
        waitOnX(timeout);
    } else {
        waitInSdl(timeout);
    }
}

void SdlLoopWaiter::waitInSdl(std::optional<std::chrono::nanoseconds> timeout) {
    if (xWake_) {
        // A virtual clock's pass looks at every call anyway.
        xWake_->drain();
    }
    SDL_Event event;
    int got = 0;
    if (idleSleep()) {
        got = SDL_PollEvent(&event);
        if (got == 0 && timeout) {
            // A copy is called, so the function stays alive even if it replaces the hook while it
            // runs. Without a timeout there is nothing to sleep for and the wait returns at once.
            auto const sleep = idleSleep();
            sleep(*timeout);
        }
    } else if (!timeout) {
        got = SDL_WaitEvent(&event);
    } else {
        // Rounded up: waking a little late is harmless, waking early spins until the timer is due.
        auto const ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
        // For example 1.2 ms waits 2 ms, while 0 or less polls without sleeping. The upper bound,
        // about 12 days, keeps the count within int.
        got = ms <= 0 ? SDL_PollEvent(&event)
                      : SDL_WaitEventTimeout(&event, static_cast<int>(std::min<long long>(ms, 1 << 30)));
    }
    while (got != 0) {
        if (event.type == wakeType_) {
            // Cleared as the event leaves the queue, so that a wake() from now on pushes a new
            // one.
            wakePending_.store(false);
        } else {
            dispatch(event);
        }
        got = SDL_PollEvent(&event);
    }
}

void SdlLoopWaiter::waitOnX(std::optional<std::chrono::nanoseconds> timeout) {
    // What is in hand goes first: events a handler pushed or left in SDL's queue, and those the
    // server sent that Xlib has read already (a handler's round trip reads them) or not yet.
    bool ready = SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || x_->hasEvents();
    if (!ready) {
        std::array<pollfd, 2> watched{{{x_->fd(), POLLIN, 0}, {xWake_->fd(), POLLIN, 0}}};
        // EINTR and time-outs simply return: the loop re-checks its timers and calls after each wait.
        if (timedPoll(watched, timeout) <= 0) {
            return;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            xWake_->drain();
        }
        // A wake-up alone asks nothing of the server.
        ready = watched[0].revents != 0;
    }
    if (ready) {
        SDL_PumpEvents();
        dispatchQueued();
    }
}

void SdlLoopWaiter::dispatchQueued() {
    SDL_Event event;
    // Events pushed by handlers during this loop are taken in the same pass.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (event.type == wakeType_) {
            wakePending_.store(false);
        } else {
            dispatch(event);
        }
    }
}

void SdlLoopWaiter::wake() noexcept {
    if (xWake_) {
        xWake_->signal();
        return;
    }
    // One wake-up event in the queue is enough; the loop looks at its calls after every wait.
    if (wakePending_.exchange(true)) {
        return;
    }
    SDL_Event event{};
    event.type = wakeType_;
    // With a full queue or a filter that refuses the event nothing was queued, so the flag is
    // taken back; otherwise later calls would all return early.
    if (SDL_PushEvent(&event) != 1) {
        wakePending_.store(false);
    }
}

void SdlLoopWaiter::addTarget(std::uint32_t windowId, std::weak_ptr<SdlEventTarget> target) {
    targets_[windowId] = std::move(target);
}

void SdlLoopWaiter::removeTarget(std::uint32_t windowId) {
    targets_.erase(windowId);
}

void SdlLoopWaiter::dispatch(SDL_Event const& event) {
    // Frees the dropped name on each way out of dispatch(), also when no target is registered for
    // the window.
    struct DropNameRelease {
        SDL_Event const& event;
        ~DropNameRelease() {
            if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
                SDL_free(event.drop.file);
            }
        }
    } release{event};
    if (event.type == SDL_SYSWMEVENT) {
        // A window system's message names no SDL window: each window picks out its own.
        std::vector<std::weak_ptr<SdlEventTarget>> everyone;
        for (auto const& [id, target] : targets_) {
            everyone.push_back(target);
        }
        for (auto const& weak : everyone) {
            if (auto target = weak.lock()) {
                runGuarded([&] { target->handleSdlEvent(event); });
            }
        }
        return;
    }
    auto const id = sdlEventWindowId(event);
    if (!id) {
        return;
    }
    auto const found = targets_.find(*id);
    if (found == targets_.end()) {
        return;
    }
    // The locked pointer keeps the target alive through its handler, even if that handler removes
    // the registration.
    if (auto target = found->second.lock()) {
        runGuarded([&] { target->handleSdlEvent(event); });
    }
}

namespace {
struct Installed {
    std::shared_ptr<SdlLoopWaiter> waiter;
    std::shared_ptr<LoopWaiter> previous;
};
Installed& installed() {
    static Installed state;
    return state;
}
}  // namespace

SdlWindowRegistration::SdlWindowRegistration(MainLoop& loop, std::uint32_t windowId,
                                             std::weak_ptr<SdlEventTarget> target)
    : loop_(loop), windowId_(windowId) {
    auto& state = installed();
    if (!state.waiter) {
        // The first window decides for all that follow whether the waiter sleeps on X, and it must
        // already exist under this id.
        state.waiter = std::make_shared<SdlLoopWaiter>(SDL_GetWindowFromID(windowId));
        state.previous = loop_.replaceWaiter(state.waiter);
    }
    state.waiter->addTarget(windowId_, std::move(target));
}

SdlWindowRegistration::~SdlWindowRegistration() {
    auto& state = installed();
    if (!state.waiter) {
        return;
    }
    state.waiter->removeTarget(windowId_);
    if (!state.waiter->hasTargets()) {
        // The previous waiter goes to the loop of the last registration, so all registrations must
        // name the same loop.
        loop_.replaceWaiter(std::move(state.previous));
        state.waiter.reset();
    }
}

}  // namespace qm
