#include "sdk/src/common/util/thread_callback.h"

#include "sdk/src/common/util/main_loop.h"

namespace qm {

struct ThreadCallback::Caller {
    explicit Caller(ThreadCallback* owner) noexcept : callback(owner) {}

    // Runs on the main loop's thread inside its callback guard.
    void call() const {
        if (ThreadCallback* const target = callback.load()) {
            target->fired.emit(*target);
        }
    }

    // Null once the ThreadCallback is gone.
    std::atomic<ThreadCallback*> callback;
};

ThreadCallback::ThreadCallback() : caller_(std::make_shared<Caller>(this)) {
    fired.then(tokens_.eventToken(), this, &ThreadCallback::clearPending);
}

ThreadCallback::~ThreadCallback() {
    caller_->callback.store(nullptr);
}

void ThreadCallback::trigger() {
    if (!pending_.exchange(true)) {
        mainLoop().post([caller = caller_] { caller->call(); });
    }
}

void ThreadCallback::clearPending() noexcept {
    pending_.store(false);
}

}  // namespace qm
