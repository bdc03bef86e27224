/*
 * Checks for a non-empty DISPLAY or WAYLAND_DISPLAY; a variable set to "" counts as absent, and no
 * connection is tried.
 */
#include "platform/linux/display_presence.h"

#include <cstdlib>
#include <initializer_list>

namespace qm {

bool hasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace qm
