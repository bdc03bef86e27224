#include "ui/core/toolkit_runtime_hooks.h"

#include <utility>

#include "sdk/src/common/util/runtime.h"
#include "ui/core/color_theme.h"

namespace qm {

void registerToolkitRuntimeHooks() {
    RuntimeGuiHooks hooks;
    hooks.loadColorTheme = [] { loadColorTheme(); };
    setRuntimeGuiHooks(std::move(hooks));
}

}  // namespace qm
