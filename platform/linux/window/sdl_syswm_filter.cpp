#include "platform/linux/window/sdl_syswm_filter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qm {

namespace {

struct Subscribers {
    std::vector<SysWmSubscription const*> all;
    // The filter that was set before the first subscription, which still judges what passes.
    SDL_EventFilter previous = nullptr;
    void* previousData = nullptr;
};

Subscribers& subscribers() {
    static Subscribers state;
    return state;
}

}  // namespace

SysWmSubscription::SysWmSubscription(Wanted wanted) : wanted_(std::move(wanted)) {
    Subscribers& state = subscribers();
    if (state.all.empty()) {
        if (SDL_GetEventFilter(&state.previous, &state.previousData) != SDL_TRUE) {
            state.previous = nullptr;
            state.previousData = nullptr;
        }
        SDL_SetEventFilter(&SysWmSubscription::filter, nullptr);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    state.all.push_back(this);
}

SysWmSubscription::~SysWmSubscription() {
    Subscribers& state = subscribers();
    state.all.erase(std::remove(state.all.begin(), state.all.end(), this), state.all.end());
    if (!state.all.empty()) {
        return;
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_EventFilter current = nullptr;
    void* currentData = nullptr;
    // A filter set since is someone else's to remove.
    if (SDL_GetEventFilter(&current, &currentData) == SDL_TRUE && current == &SysWmSubscription::filter) {
        SDL_SetEventFilter(state.previous, state.previousData);
    }
    state.previous = nullptr;
    state.previousData = nullptr;
}

int SysWmSubscription::filter(void* /*unused*/, SDL_Event* event) {
    Subscribers const& state = subscribers();
    // Events pushed from other threads are never window system messages: only the pumping thread
    // reads the subscribers.
    if (event->type == SDL_SYSWMEVENT &&
        std::none_of(state.all.begin(), state.all.end(),
                     [event](SysWmSubscription const* s) { return s->wanted_(*event); })) {
        return 0;
    }
    return state.previous != nullptr ? state.previous(state.previousData, event) : 1;
}

}  // namespace qm
