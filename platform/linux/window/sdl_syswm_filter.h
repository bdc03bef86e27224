// SysWmSubscription: lets the window system's own messages (SDL_SYSWMEVENT) into SDL's queue only while
// someone subscribes, and then only those a subscriber wants. Once they are on, SDL queues every X
// event it reads as one: a pointer move brings two, each of which would wake the loop for nothing.
// Main thread only.
#pragma once

#include <functional>

#include <SDL.h>

namespace qm {

class SysWmSubscription {
  public:
    // Asked of each message before SDL queues it, on the thread that pumps SDL's events (the main
    // thread); a message no subscriber wants is dropped there.
    using Wanted = std::function<bool(SDL_Event const&)>;

    // The first subscription turns the messages on and filters them (after any filter already set);
    // the last one to go turns them off and puts that filter back.
    explicit SysWmSubscription(Wanted wanted);
    ~SysWmSubscription();
    SysWmSubscription(SysWmSubscription const&) = delete;
    SysWmSubscription& operator=(SysWmSubscription const&) = delete;

  private:
    static int filter(void* unused, SDL_Event* event);

    Wanted wanted_;
};

}  // namespace qm
