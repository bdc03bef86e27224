// EventSlot: the signal every object uses to announce something. Handlers are bound to an owner
// token and go quiet when it dies; connecting, disconnecting and emitting again from inside a
// handler are allowed. A slot has no lock and is used on one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/event_token_provider.h"

namespace qm {

template <typename... Args>
class EventSlot {
  public:
    using Owner = boost::shared_ptr<void const>;
    using Callback = std::function<void(Args...)>;

    struct Handler {
        boost::weak_ptr<void const> owner;
        Callback callback;
    };

    EventSlot() = default;
    // An object that is copied gets a new, empty slot; assignment keeps the target's handlers.
    EventSlot(EventSlot const&) noexcept {}
    EventSlot& operator=(EventSlot const&) noexcept { return *this; }

    // Calls nothing. When a handler destroys the slot's owner during an emission, the running
    // emissions notice and return without touching the slot again; the handler list is parked
    // in the outermost emission so the running callable stays valid until it returns.
    ~EventSlot() {
        if (innermost_ == nullptr) {
            return;
        }
        Emission* outermost = innermost_;
        for (Emission* e = innermost_; e != nullptr; e = e->outer) {
            e->slotDestroyed = true;
            outermost = e;
        }
        outermost->parked = std::move(handlers_);
    }

    // Adds a handler that runs while `owner` lives. During an emission it waits until the
    // outermost emission has ended.
    template <typename F>
    void connect(Owner const& owner, F&& callback) {
        Handler handler{boost::weak_ptr<void const>(owner), Callback(std::forward<F>(callback))};
        if (depth_ != 0) {
            pending_.push_back(std::move(handler));
            dirty_ = true;
        } else {
            handlers_.push_back(std::move(handler));
        }
    }

    // Calls `method` on `object` with the event's arguments, or with none when it takes none.
    // `object` is not kept alive: pass the token of the object itself or of something that dies
    // no later than it.
    template <typename T, typename Method>
    requires std::is_member_function_pointer_v<Method>
    void then(Owner const& owner, T* object, Method method) {
        if constexpr (std::is_invocable_v<Method, T*, Args...>) {
            connect(owner, [object, method](Args... args) {
                std::invoke(method, object, std::forward<Args>(args)...);
            });
        } else {
            static_assert(std::is_invocable_v<Method, T*>,
                          "the method must take the event's arguments or no arguments");
            connect(owner, [object, method](Args...) { std::invoke(method, object); });
        }
    }

    // Calls a callable that takes no arguments and drops the event's arguments.
    template <typename F>
    requires std::is_invocable_v < std::decay_t<F>
    & > void then(Owner const& owner, F&& callable) {
        connect(owner, [f = std::forward<F>(callable)](Args...) mutable { f(); });
    }

    // Calls the live handlers in order. A handler that throws ends the emission; the exception
    // propagates and compaction waits for the next emission that completes.
    void emit(Args... args) {
        Emission self{innermost_};
        {
            Dispatch dispatch(*this, self);
            // Connections during the walk go to `pending_` and disconnections only reset
            // owners, so the list's storage and extent stay fixed while we walk it by index.
            std::size_t const count = handlers_.size();
            for (std::size_t i = 0; i < count; ++i) {
                {
                    Handler& handler = handlers_[i];
                    Owner const alive = handler.owner.lock();
                    if (!alive) {
                        dirty_ = true;
                        continue;
                    }
                    handler.callback(args...);
                    // Letting go of `alive` may destroy the last owner, and with it the slot: the
                    // check below comes after it.
                }
                if (self.slotDestroyed) {
                    return;
                }
            }
        }
        compact();
    }

    // Removes (or, during an emission, silences) every handler of `owner`; also drops handlers
    // whose owner is gone where it removes.
    void disconnect(Owner const& owner) {
        void const* const target = owner.get();
        auto const goneOrTarget = [target](Handler const& handler) {
            Owner const alive = handler.owner.lock();
            return !alive || alive.get() == target;
        };
        std::erase_if(pending_, goneOrTarget);
        if (depth_ != 0) {
            for (Handler& handler : handlers_) {
                Owner const alive = handler.owner.lock();
                if (alive && alive.get() == target) {
                    handler.owner.reset();
                }
            }
        } else {
            std::erase_if(handlers_, goneOrTarget);
        }
    }

    // Drops handlers whose owner is gone and appends the pending ones; only when idle.
    void compact() {
        if (!dirty_ || depth_ != 0) {
            return;
        }
        std::erase_if(handlers_, [](Handler const& handler) { return handler.owner.expired(); });
        handlers_.insert(handlers_.end(), std::make_move_iterator(pending_.begin()),
                         std::make_move_iterator(pending_.end()));
        pending_.clear();
        dirty_ = false;
    }

    std::size_t handlerCount() const noexcept { return handlers_.size(); }
    // Whether a handler whose owner still lives is connected (or waits to be).
    bool hasHandlers() const noexcept {
        auto const live = [](Handler const& handler) { return !handler.owner.expired(); };
        return std::any_of(handlers_.begin(), handlers_.end(), live) ||
               std::any_of(pending_.begin(), pending_.end(), live);
    }
    std::size_t pendingCount() const noexcept { return pending_.size(); }
    std::int32_t depth() const noexcept { return depth_; }

  private:
    // One per running emission, on the emitting thread's stack, innermost first.
    struct Emission {
        Emission* outer = nullptr;
        bool slotDestroyed = false;
        std::vector<Handler> parked;
    };

    // Enters an emission and leaves it again on every exit, unless the slot died meanwhile.
    class Dispatch {
      public:
        Dispatch(EventSlot& slot, Emission& emission) noexcept : slot_(slot), emission_(emission) {
            ++slot_.depth_;
            slot_.innermost_ = &emission_;
        }
        ~Dispatch() {
            if (!emission_.slotDestroyed) {
                --slot_.depth_;
                slot_.innermost_ = emission_.outer;
            }
        }
        Dispatch(Dispatch const&) = delete;
        Dispatch& operator=(Dispatch const&) = delete;

      private:
        EventSlot& slot_;
        Emission& emission_;
    };

    // Destroyed in reverse order: pending handlers before the handler list.
    std::vector<Handler> handlers_;
    std::vector<Handler> pending_;
    std::int32_t depth_ = 0;
    bool dirty_ = false;
    Emission* innermost_ = nullptr;
};

}  // namespace qm
