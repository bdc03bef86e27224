/*
 * Creates a vertical bar, pins it to three edges of the given scroller, binds the two together and
 * hands the bar back for further setup.
 */
#include "frontend/edge_scrollbar.h"

#include <boost/make_shared.hpp>

#include "ui/widgets/scroller.h"
#include "ui/widgets/v_scrollbar.h"

namespace qm {

boost::shared_ptr<VScrollbar> addEdgeScrollbar(const boost::shared_ptr<Scroller>& scroller) {
    const auto bar = boost::make_shared<VScrollbar>();
    bar->anchorTop(0);
    bar->anchorBottom(0);
    bar->anchorRight(0);
    bar->setScroller(scroller);
    scroller->addChild(bar);
    return bar;
}

}  // namespace qm
