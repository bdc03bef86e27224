// Intersection and union shared by the float and integer rectangles, which both keep their four
// edges as left, top, right and bottom and count an inverted or zero-area rectangle as empty.
#pragma once

#include <algorithm>

namespace qm::gfx::detail {

template <typename R>
bool intersectEdges(R& self, const R& other) {
    const R r{std::max(self.left, other.left), std::max(self.top, other.top), std::min(self.right, other.right),
              std::min(self.bottom, other.bottom)};
    if (r.isEmpty() || self.isEmpty() || other.isEmpty()) {
        return false;
    }
    self = r;
    return true;
}

template <typename R>
void joinEdges(R& self, const R& other) {
    if (other.isEmpty()) {
        return;
    }
    if (self.isEmpty()) {
        self = other;
        return;
    }
    self.left = std::min(self.left, other.left);
    self.top = std::min(self.top, other.top);
    self.right = std::max(self.right, other.right);
    self.bottom = std::max(self.bottom, other.bottom);
}

}  // namespace qm::gfx::detail
