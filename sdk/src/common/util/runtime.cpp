/*
 * Counts the users of the process-wide services, starting them with the first and stopping them
 * with the last. acquireRuntime runs a list of steps, each paired with its undo, while
 * releaseRuntime follows the separate fixed order in tearDown. A service added to one must
 * therefore be added to the other. One mutex guards the count and the hooks.
 */
#include "sdk/src/common/util/runtime.h"

#include <mutex>
#include <utility>
#include <vector>

#include "sdk/src/common/util/file_watcher.h"
#include "sdk/src/common/util/global_task_queues.h"
#include "sdk/src/common/util/heart_beat.h"
#include "sdk/src/common/util/modlet_factory.h"
#include "sdk/src/common/util/resource.h"

namespace qm {

namespace {

struct RuntimeState {
    std::mutex mutex;
    int count = 0;
    RuntimeGuiHooks hooks;
};

RuntimeState& runtimeState() {
    static RuntimeState state;
    return state;
}

void callHook(std::function<void()> const& hook) {
    // Calling an empty std::function would throw bad_function_call.
    if (hook) {
        hook();
    }
}

// Steps of the start-up, each with the step that undoes it (none for the colour theme).
struct StartStep {
    std::function<void()> up;
    std::function<void()> down;
};

std::vector<StartStep> startSteps(RuntimeGuiHooks const& hooks) {
    // The hook steps capture hooks by reference, so the list must not outlive it.
    return {
        {createHeartBeat, destroyHeartBeat},
        {createGlobalTaskQueues, destroyGlobalTaskQueues},
        {startFileWatching, stopFileWatching},
        {[] { initResourceFolder(); }, freeResources},
        {[&hooks] { callHook(hooks.loadColorTheme); }, nullptr},
        {[&hooks] { callHook(hooks.initFonts); }, [&hooks] { callHook(hooks.freeFonts); }},
        {[] { ModletFactory::instance(); }, ModletFactory::reset},
    };
}

void tearDown(RuntimeGuiHooks const& hooks) {
    stopFileWatching();
    callHook(hooks.freeFonts);
    freeResources();
    ModletFactory::reset();
    destroyGlobalTaskQueues();
    destroyHeartBeat();
}

}  // namespace

void setRuntimeGuiHooks(RuntimeGuiHooks hooks) {
    auto& state = runtimeState();
    std::lock_guard lock(state.mutex);
    state.hooks = std::move(hooks);
}

void acquireRuntime() {
    auto& state = runtimeState();
    // The lock is held while the steps and hooks run, so none of them may call back into these
    // functions: the mutex is not recursive.
    std::lock_guard lock(state.mutex);
    if (state.count == 0) {
        auto const steps = startSteps(state.hooks);
        std::size_t done = 0;
        try {
            // done counts the finished steps. If initFonts throws, done is 5 and steps 4 to 0 are
            // undone, newest first; the failed step's own undo does not run.
            for (; done < steps.size(); ++done) {
                steps[done].up();
            }
        } catch (...) {
            // Leave nothing half started: no worker threads or timers outlive a failed start.
            while (done > 0) {
                --done;
                if (steps[done].down) {
                    steps[done].down();
                }
            }
            throw;
        }
    }
    ++state.count;
}

void releaseRuntime() {
    auto& state = runtimeState();
    std::lock_guard lock(state.mutex);
    if (state.count == 0) {
        return;
    }
    if (--state.count == 0) {
        tearDown(state.hooks);
    }
}

int runtimeReferenceCount() {
    auto& state = runtimeState();
    std::lock_guard lock(state.mutex);
    return state.count;
}

}  // namespace qm
