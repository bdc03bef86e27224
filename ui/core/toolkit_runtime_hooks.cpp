/*
 * Gives the runtime captureless lambdas for loading the theme and for setting up and freeing
 * fonts; this function itself calls none of them.
 */
#include "ui/core/toolkit_runtime_hooks.h"

#include <utility>

#include "sdk/src/common/util/runtime.h"
#include "ui/core/color_theme.h"
#include "ui/core/fonts.h"

namespace qm {

void registerToolkitRuntimeHooks() {
    RuntimeGuiHooks hooks;
    hooks.loadColorTheme = [] { loadColorTheme(); };
    hooks.initFonts = [] { Fonts::init(); };
    hooks.freeFonts = [] { Fonts::freeAll(); };
    setRuntimeGuiHooks(std::move(hooks));
}

}  // namespace qm
