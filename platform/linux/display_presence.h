// Whether this process can reach a display: an X or Wayland display is named in its environment.
// Without one, windows are not offered (SDL would fall back to an invisible off-screen driver).
#pragma once

namespace qm {

bool hasDisplay();

}  // namespace qm
