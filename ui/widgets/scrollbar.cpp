/*
 * Keeps a thumb in step with a scroller, in both directions. Moves and resizes of the scroller or
 * its content lead to updateThumb, which reads the current geometry afresh instead of tracking
 * changes. A drag goes the other way: the press records a starting offset and pointer position,
 * the drag sets a new offset on the scroller, and the content's resulting move brings the thumb
 * along. Offsets are zero at the content's start and negative beyond it.
 */
#include "ui/widgets/scrollbar.h"

#include <cstdint>

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/widgets/scroll_thumb.h"
#include "ui/widgets/scroller.h"

namespace qm {

namespace {

constexpr std::uint8_t kIdleThumbAlpha = 0x80;

}  // namespace

Scrollbar::Scrollbar()
    : thumb_(boost::make_shared<UIComponent>()),
      thumbFill_(boost::make_shared<UIComponent>()),
      handlerToken_(boost::make_shared<const int>(0)) {
    setClipContent(true);
    // The fill is only the painted part. With the mouse disabled on it, presses are left to the
    // larger thumb around it, where the drag handler is attached.
    thumbFill_->setMouseEnabled(false);
    thumb_->addChild(thumbFill_);
    addChild(thumb_);
    dragHandler_.attach(thumb_);

    dragHandler_.dragged.then(handlerToken_, this, &Scrollbar::onDragged);
    dragHandler_.hoverEntered.then(handlerToken_, this, &Scrollbar::updateThumb);
    dragHandler_.hoverLeft.then(handlerToken_, this, &Scrollbar::updateThumb);
    dragHandler_.released.then(handlerToken_, this, &Scrollbar::updateThumb);
    dragHandler_.pressed.then(handlerToken_, this, &Scrollbar::onPressed);
    resized.then(handlerToken_, this, &Scrollbar::updateThumb);
    updateThumb();
}

Scrollbar::~Scrollbar() = default;

void Scrollbar::setScroller(const boost::shared_ptr<Scroller>& scroller) {
    if (const boost::shared_ptr<Scroller> old = scroller_.lock()) {
        // Must come before the new binding: otherwise the old scroller would go on driving this
        // bar, and binding the same scroller twice would double its handlers.
        disconnectFrom(*old);
    }
    scroller_ = scroller;
    if (scroller) {
        connectTo(*scroller);
    }
    updateThumb();
}

void Scrollbar::connectTo(Scroller& scroller) {
    scroller.content()->moved.then(handlerToken_, this, &Scrollbar::updateThumb);
    scroller.content()->resized.then(handlerToken_, this, &Scrollbar::updateThumb);
    scroller.resized.then(handlerToken_, this, &Scrollbar::updateThumb);
}

// Mirrors connectTo: a slot added there has to be released here as well.
void Scrollbar::disconnectFrom(Scroller& scroller) {
    scroller.content()->moved.disconnect(handlerToken_);
    scroller.content()->resized.disconnect(handlerToken_);
    scroller.resized.disconnect(handlerToken_);
}

void Scrollbar::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    if (changes.contains(&orientation)) {
        if (isVertical()) {
            setFixedSize(kThickness, -1);
            thumbFill_->anchorAll(1, 3, 1, 3);
        } else {
            setFixedSize(-1, kThickness);
            thumbFill_->anchorAll(3, 1, 3, 1);
        }
    }
    if (changes.contains(&cornerRadius)) {
        thumbFill_->setCornerRadius(cornerRadius);
    }
    if (stylesChangedIn(changes) || changes.contains(&autoHide) || changes.contains(&orientation)) {
        updateThumb();
    }
}

void Scrollbar::updateThumb() {
    const boost::shared_ptr<Scroller> scroller = scroller_.lock();
    if (!scroller) {
        return;
    }
    const gfx::Color color =
        dragHandler_.isActive() || dragHandler_.isHovered()
            ? styles().value<styles::EncoderColor>()
            : gfx::withAlpha(styles().value<styles::MainBackgroundColor>(), kIdleThumbAlpha);
    thumbFill_->setProperty(thumbFill_->backgroundColor, color);

    const UIComponent& content = *scroller->content();
    const float viewport = along(scroller->size());
    const float extent = along(content.size());
    const gfx::Size bar = size();
    // The same rule as Scroller::keepBarRoom, which reserves room only for content longer than the
    // view. The two must agree, or room would be kept for a collapsed thumb.
    if (viewport >= extent) {
        if (autoHide) {
            thumb_->setVisibility(kCollapsed);
        } else {
            thumb_->setVisibility(kVisible);
            thumb_->anchorTopLeft(0, 0);
            thumb_->setFixedSize(bar);
        }
        repaint();
        return;
    }
    thumb_->setVisibility(kVisible);
    // The content's position goes negative as it scrolls, hence the minus sign. With a bar and
    // viewport of 200, an extent of 800 and a position of -300, the thumb is 50 long and starts at
    // 75.
    const ScrollThumb thumb =
        ScrollThumb::of(along(bar), viewport, extent, -along(content.position()), kMinThumbLength);
    if (isVertical()) {
        thumb_->anchorTopLeft(0, thumb.start);
        thumb_->setFixedSize(bar.width, thumb.length);
    } else {
        thumb_->anchorTopLeft(thumb.start, 0);
        thumb_->setFixedSize(thumb.length, bar.height);
    }
}

void Scrollbar::onPressed(DragHandler&, MouseEvent& event) {
    if (const boost::shared_ptr<Scroller> scroller = scroller_.lock()) {
        // The target, not the content's current position, so a drag begun during a scroll
        // animation continues from where that was heading.
        dragStartOffset_ = scroller->targetOffset();
        dragOrigin_ = along(event.position());
    }
}

void Scrollbar::onDragged(DragHandler&, MouseEvent& event) {
    const boost::shared_ptr<Scroller> scroller = scroller_.lock();
    if (!scroller) {
        return;
    }
    const float viewport = along(scroller->size());
    const float extent = along(scroller->content()->size());
    // The travel is the bar less the thumb, whose length has a floor: a drag over the whole travel
    // covers the whole content however long it is. A thumb with no travel scrolls nothing.
    const float perPixel =
        ScrollThumb::of(along(size()), viewport, extent, 0, kMinThumbLength).scrollPerPixel(viewport, extent);
    if (perPixel > 0) {
        // Measured from the press rather than the previous event, so rounding does not build up.
        // At 4 content pixels per thumb pixel, a drag of 10 from offset -100 asks for -140. The
        // scroller clamps the offset when it applies it.
        scroller->setScrollOffset(false,
                                  dragStartOffset_ - (along(event.position()) - dragOrigin_) * perPixel);
    }
    updateThumb();
}

}  // namespace qm
