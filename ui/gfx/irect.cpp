#include "ui/gfx/irect.h"

#include <algorithm>

namespace qm::gfx {

bool IRect::intersect(const IRect& other) {
    const IRect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                  std::min(bottom, other.bottom)};
    if (r.isEmpty() || isEmpty() || other.isEmpty()) {
        return false;
    }
    *this = r;
    return true;
}

void IRect::join(const IRect& other) {
    if (other.isEmpty()) {
        return;
    }
    if (isEmpty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

void IRect::offset(std::int32_t dx, std::int32_t dy) {
    left += dx;
    top += dy;
    right += dx;
    bottom += dy;
}

}  // namespace qm::gfx
