// The runtime's process-wide services (heartbeat, task queues, file watching, resource folder,
// colour theme, fonts, the ModletFactory) started by the first acquireRuntime and stopped by the
// last releaseRuntime. The interface toolkit plugs its own steps in through hooks, so programs
// without a window link no toolkit code.
#pragma once

#include <functional>

namespace qm {

// What the runtime asks of the interface toolkit; an empty hook is skipped.
struct RuntimeGuiHooks {
    // Sets the colour theme (once, after the resource folder is set and before initFonts).
    std::function<void()> loadColorTheme;
    // The drawing layer's one-time initialisation.
    std::function<void()> initFonts;
    // Drops the cached typefaces (after file watching has stopped, before the resources go).
    std::function<void()> freeFonts;
};

// Registers the toolkit's hooks, replacing earlier ones. Call before acquireRuntime.
void setRuntimeGuiHooks(RuntimeGuiHooks hooks);

// Main thread. The first call brings the services up in this order: heartbeat, task queues, file
// watching, resource folder, colour theme, fonts, ModletFactory; later calls only count. When a
// step throws, what was brought up is taken down again, the count is unchanged and the exception
// reaches the caller.
void acquireRuntime();

// Main thread. The call that balances the first acquireRuntime takes the services down in this
// order: file watching, fonts, resources, ModletFactory, task queues (waiting for their workers),
// heartbeat. The colour theme stays. A release without an acquire does nothing.
void releaseRuntime();

// How many acquisitions are outstanding.
int runtimeReferenceCount();

}  // namespace qm
