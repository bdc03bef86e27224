// InstallerMode: what the installer window shows: the product list in one of its states, or one
// full-size screen over it. The numbers are the ones the whole front end uses.
#pragma once

#include <cstdint>

namespace qm {

enum class InstallerMode : std::int32_t {
    Idle = 0,
    SelectInstall = 1,
    SelectUninstall = 2,
    Update = 3,
    Working = 5,
    Configure = 6,
    Eula = 8,
    Startup = 9,
    Diagnostics = 10,
    Fix = 11,
};

}  // namespace qm
