/*
 * Changes rectangles in place: intersect and join use shared edge helpers, while offset moves
 * opposite edges equally, keeping the size.
 */
#include "ui/gfx/irect.h"

#include "ui/gfx/edge_rect_ops.h"

namespace qm::gfx {

bool IRect::intersect(const IRect& other) { return detail::intersectEdges(*this, other); }

void IRect::join(const IRect& other) { detail::joinEdges(*this, other); }

void IRect::offset(std::int32_t dx, std::int32_t dy) {
    left += dx;
    top += dy;
    right += dx;
    bottom += dy;
}

}  // namespace qm::gfx
