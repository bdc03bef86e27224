// setActivationPolicy: whether the application shows up as a regular one (task bar entry, menus) or
// as an accessory. Linux desktops have no such switch: windows alone decide, so it does nothing.
#pragma once

namespace qm {

inline void setActivationPolicy(bool /*regular*/) {}

}  // namespace qm
