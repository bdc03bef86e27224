// Scrollbar: an 11-point bar whose thumb shows which part of a Scroller's content is in view and
// drags it; however long the content, the thumb stays long enough to see and grab. It follows the scroller's
// and the content's moves and resizes by itself, so a scroll never needs to be announced to it.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "ui/core/drag_handler.h"
#include "ui/core/ui_component.h"
#include "ui/widgets/orientation.h"

namespace qm {

class Scroller;

class Scrollbar : public UIComponent {
  public:
    static constexpr float kThickness = 11;
    // The shortest thumb of content that does not fit.
    static constexpr float kMinThumbLength = 2 * kThickness;

    // Set with setProperty.
    Orientation orientation = Orientation::Vertical;
    // When the content fits, the thumb is collapsed; without it, the thumb fills the bar.
    bool autoHide = true;
    // Of the thumb's visible part.
    float cornerRadius = 0;

    Scrollbar();
    ~Scrollbar() override;

    // Binds the bar to a scroller (held weakly), replacing an earlier binding; null unbinds.
    void setScroller(const boost::shared_ptr<Scroller>& scroller);
    boost::shared_ptr<Scroller> scroller() const { return scroller_.lock(); }
    // The dragged part, and its coloured inset child.
    const Ptr& thumb() const { return thumb_; }
    const Ptr& thumbFill() const { return thumbFill_; }

    // Colours, sizes and places the thumb from the scroller's state; nothing while unbound.
    void updateThumb();

    void update(const ChangeSet& changes) override;

  private:
    void onPressed(DragHandler& handler, MouseEvent& event);
    void onDragged(DragHandler& handler, MouseEvent& event);
    void connectTo(Scroller& scroller);
    void disconnectFrom(Scroller& scroller);
    bool isVertical() const { return orientation == Orientation::Vertical; }
    float along(gfx::Size size) const { return isVertical() ? size.height : size.width; }
    float along(gfx::Point point) const { return isVertical() ? point.y : point.x; }

    boost::weak_ptr<Scroller> scroller_;
    Ptr thumb_;
    Ptr thumbFill_;
    DragHandler dragHandler_;
    float dragOrigin_ = 0;
    float dragStartOffset_ = 0;
    // Handlers on the bar's own slots and on its scroller's live as long as the bar.
    boost::shared_ptr<const int> handlerToken_;
};

}  // namespace qm
