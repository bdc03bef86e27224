/*
 * Lays children out in two passes: the first measures those that take space, the second places
 * them with their gaps and hands free space to the ones that fill. Axis lets one body of code
 * serve both orientations. The content size set at the end is summed from natural sizes, so it
 * does not grow with what the fillers are given. A new orientation or spacing reaches update(),
 * which asks for another layout.
 */
#include "ui/widgets/list_container.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/core/pixel_rounding.h"

namespace qm {
namespace {

// One axis of a child or the container, so that both orientations share one algorithm.
struct Axis {
    bool vertical;

    float outer(UIComponent& c, gfx::Size natural) const {
        return vertical ? c.margin().top + natural.height + c.margin().bottom
                        : c.margin().left + natural.width + c.margin().right;
    }
    bool fills(const UIComponent& c) const {
        return (vertical ? c.verticalAlignment() : c.horizontalAlignment()) == UIComponent::kAlignFill;
    }
    // A negative fixed size means that none is set on this axis.
    bool fixed(const UIComponent& c) const {
        return (vertical ? c.fixedSize().height : c.fixedSize().width) >= 0;
    }
    float size(const UIComponent& c) const { return vertical ? c.size().height : c.size().width; }
    float paddings(const UIComponent& c) const {
        return vertical ? c.padding().top + c.padding().bottom : c.padding().left + c.padding().right;
    }
};

}  // namespace

ListContainer::ListContainer(std::int32_t orientation) : orientation_(orientation) {}

void ListContainer::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    if (changes.contains(&orientation_) || changes.contains(&spacing_)) {
        invalidate(changeKeys::layout);
    }
}

void ListContainer::layout() {
    // Copies: placing a child emits events whose handlers may change the tree.
    const std::vector<Ptr> all = children();
    struct Entry {
        UIComponent* child;
        float mainOuter;
    };
    const bool vertical = orientation_ == kVertical;
    const Axis main{vertical};
    const Axis cross{!vertical};

    std::vector<Entry> taking;
    float widest = 0;
    float tallest = 0;
    for (const Ptr& child : all) {
        // Skipped children get no entry, so the indices below, and with them the gaps, run over
        // the placed children alone.
        if (!child->takesSpace()) {
            continue;
        }
        const gfx::Size natural = child->preferredSize(true);
        const float outerWidth = Axis{false}.outer(*child, natural);
        const float outerHeight = Axis{true}.outer(*child, natural);
        widest = std::max(widest, outerWidth);
        tallest = std::max(tallest, outerHeight);
        taking.push_back({child.get(), vertical ? outerHeight : outerWidth});
    }
    float contentWidth = vertical ? widest : 0;
    float contentHeight = vertical ? 0 : tallest;
    // Refers to whichever total started at 0 above; the placing loop adds the children and gaps to
    // it.
    float& mainContent = vertical ? contentHeight : contentWidth;

    if (!all.empty()) {
        // A later child gets a gap before it when it has extent or fills.
        const auto gapBefore = [&](std::size_t i) {
            return i > 0 && (taking[i].mainOuter > 0 || main.fills(*taking[i].child));
        };
        float free = 0;
        int fillers = 0;
        // Without a size given from outside there is no free space to share: fillers stays 0 and
        // every child keeps its natural extent.
        if (main.fills(*this) || main.fixed(*this)) {
            float used = 0;
            for (std::size_t i = 0; i < taking.size(); ++i) {
                used += taking[i].mainOuter + (gapBefore(i) ? spacing_ : 0);
                fillers += main.fills(*taking[i].child);
            }
            free = main.size(*this) - main.paddings(*this) - used;
        }
        const float crossExtent = cross.fills(*this) || cross.fixed(*this)
                                      ? cross.size(*this) - cross.paddings(*this)
                                      : (vertical ? widest : tallest);
        // When the children need more than there is, fillers keep their natural extent instead of
        // shrinking.
        float remaining = std::max(0.0f, free);
        float pos = 0;
        for (std::size_t i = 0; i < taking.size(); ++i) {
            UIComponent& child = *taking[i].child;
            if (gapBefore(i)) {
                pos += spacing_;
                mainContent += spacing_;
            }
            float extent = taking[i].mainOuter;
            if (main.fills(child) && fillers > 0) {
                // Each rounding error goes back into remaining, so the rounded shares still add
                // up. With 100 free and three fillers of no natural size, the extents come out as
                // 33, 33 and 34.
                const float share = extent + remaining / float(fillers);
                extent = roundHalfAwayFromZero(share);
                remaining += share - extent;
            }
            mainContent += taking[i].mainOuter;
            const float left = padding().left;
            const float top = padding().top;
            if (vertical) {
                placeChild(child, {left, top + pos}, {left + crossExtent, top + pos + extent});
            } else {
                placeChild(child, {left + pos, top}, {left + pos + extent, top + crossExtent});
            }
            // The next child starts after the rounded-up extent: one of 20.4 moves it on by 21.
            pos += std::ceil(extent);
        }
    }
    setContentSize(std::ceil(contentWidth + padding().left + padding().right),
                   std::ceil(contentHeight + padding().top + padding().bottom));
    repaint();
}

}  // namespace qm
