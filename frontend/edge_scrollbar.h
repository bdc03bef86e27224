// The screens' vertical scroll bar: along the right edge of its scroller, over the content.
#pragma once

#include <boost/shared_ptr.hpp>

namespace qm {

class Scroller;
class VScrollbar;

// Adds a vertical bar bound to `scroller` as the scroller's own child, anchored top, bottom and right.
boost::shared_ptr<VScrollbar> addEdgeScrollbar(const boost::shared_ptr<Scroller>& scroller);

}  // namespace qm
