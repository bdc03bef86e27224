/*
 * Shows a label in the window's root once the pointer has rested on the parent component.
 * Attaching connects to the parent's move and leave events; each move restarts the delay and
 * requests a tick, and tick() keeps requesting more until the delay is over. Whether the label is
 * attached serves as the shown state, so no separate flag is kept.
 */
#include "ui/widgets/tool_tip.h"

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/clock.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_styles.h"

namespace qm {

ToolTip::ToolTip()
    : label_(boost::make_shared<Label>()),
      frame_(boost::make_shared<UIComponent>()),
      ownToken_(boost::make_shared<const int>(0)) {
    // The tool tip takes no place in its target's layout.
    setVisible(false, true);
    setMouseEnabled(false);

    // A tip placed at a pointer near the window's edge is moved in, so that it is read whole. The frame
    // lets the pointer through: over it, the pointer is still over the target.
    frame_->anchorAll(0);
    frame_->setKeepChildrenInside(true);
    frame_->setMouseEnabled(false);
    frame_->setChildrenMouseEnabled(false);
    frame_->addChild(label_);

    label_->setPadding(3, 6, 3, 6);
    label_->applyStyles(bodyTextStyle);
    label_->setStyle<styles::TextColor>(0xFF000000);
    label_->setProperty(label_->backgroundColor, gfx::Color(0xFFF3EDC4));
    label_->setProperty(label_->borderColor, gfx::Color(0x20000000));
    label_->setProperty(label_->shadowSize, 3.0f);

    attached.then(ownToken_, this, &ToolTip::onAttached);
    willDetach.then(ownToken_, this, &ToolTip::onDetaching);
}

ToolTip::~ToolTip() = default;

void ToolTip::setText(const std::wstring& text) {
    label_->setText(text);
    if (text.empty()) {
        setShown(false);
    }
}

void ToolTip::setShown(bool show) {
    // A tip already shown is left alone, so further calls do not move it after the pointer.
    if (show && !label_->isAttached()) {
        const boost::shared_ptr<UI> ui = this->ui();
        if (!ui || label_->text().empty()) {
            return;
        }
        const gfx::Point pointer = ui->mousePosition();
        // With the pointer at (100, 50) the label's corner goes to (100, 70).
        label_->anchorTopLeft(pointer.x, pointer.y + kOffsetY);
        ui->root()->addChild(frame_);
    } else if (!show && label_->isAttached()) {
        frame_->removeFromParent();
    }
}

void ToolTip::tick() {
    if (label_->text().empty() || !hoverHandler_.hovered()) {
        return;
    }
    // With a last move at 1000, a tick at 1300 asks for another one and a tick at 1301 shows the
    // tip. Once the pointer has left, the check above ends the chain.
    if (currentTimeMillis() - hoverStart_ >= kDelayMs) {
        setShown(true);
    } else {
        requestTick();
    }
}

void ToolTip::onAttached() {
    const UIComponent::Ptr target = parent();
    if (!target) {
        return;
    }
    hoverHandler_.attach(target);
    target_ = target;
    // Each attachment gets a new token, which onDetaching() uses to disconnect exactly these two
    // handlers.
    targetToken_ = boost::make_shared<const int>(0);
    target->mouseEvents(MouseEvent::kMove, kBubblePhase).then(targetToken_, this, &ToolTip::onMouseMove);
    target->mouseEvents(MouseEvent::kLeave, kBubblePhase).then(targetToken_, this, &ToolTip::onMouseLeave);
}

void ToolTip::onDetaching() {
    // The target is held weakly and may already be gone, in which case there is nothing to
    // disconnect from.
    if (const UIComponent::Ptr target = target_.lock()) {
        hoverHandler_.detach();
        target->mouseEvents(MouseEvent::kMove, kBubblePhase).disconnect(targetToken_);
        target->mouseEvents(MouseEvent::kLeave, kBubblePhase).disconnect(targetToken_);
    }
    target_.reset();
    targetToken_.reset();
    // Needed in either case, because the frame hangs in the root and does not leave the tree with
    // the tool tip.
    frame_->removeFromParent();
}

void ToolTip::onMouseMove() {
    hoverStart_ = currentTimeMillis();
    requestTick();
}

void ToolTip::onMouseLeave() {
    if (label_->isAttached()) {
        frame_->removeFromParent();
    }
}

}  // namespace qm
