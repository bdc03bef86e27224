/*
 * A process-wide atomic flag behind a setter and a getter; a change affects only later reads.
 */
#include "ui/core/color_theme_file_switch.h"

#include <atomic>

namespace qm {
namespace {

std::atomic<bool> colorThemeFileEnabled{true};

}  // namespace

void setColorThemeFileEnabled(bool enabled) noexcept {
    colorThemeFileEnabled.store(enabled);
}

bool isColorThemeFileEnabled() noexcept {
    return colorThemeFileEnabled.load();
}

}  // namespace qm
