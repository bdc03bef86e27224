// Plugs the toolkit's start-up steps into the runtime, so programs without a window link none of it.
#pragma once

namespace qm {

// Sets the runtime's GUI hooks to the toolkit's: the colour theme, the font libraries, and the
// emptying of the typeface and image caches. Call before acquireRuntime.
void registerToolkitRuntimeHooks();

}  // namespace qm
