// setWorkArea: what a desktop's panels tell windows on a display, the area they may use
// (_NET_WORKAREA on the root window), for window tests and journeys on a bare X server.
#pragma once

#include <string>

namespace qm::test {

// Sets the root window's usable area. Throws std::runtime_error when the display cannot be opened.
void setWorkArea(const std::string& display, long x, long y, long width, long height);

}  // namespace qm::test
