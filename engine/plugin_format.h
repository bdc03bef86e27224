// PluginFormat: the kinds of install location, one per kind of product the installer puts in place.
#pragma once

#include <cstdint>

namespace qm {

// The values are stored and compared as numbers; 3 is not assigned.
enum class PluginFormat : std::int32_t {
    VST2 = 0,  // VST 2 plug-in bundles
    VST3 = 1,  // VST 3 plug-in bundles
    AU = 2,    // Audio Unit components
    AAX = 4,   // AAX plug-in bundles
    Core = 5,  // the shared engine every plug-in loads (Anvilbase)
    Bank = 6,  // content banks
};

}  // namespace qm
