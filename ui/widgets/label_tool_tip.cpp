// The label's own tool tip: the whole text of a truncated label, shown once the pointer has rested on
// it for more than half a second.
#include <algorithm>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/clock.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/label.h"

namespace qm {

namespace {

// The tip opens once the pointer has rested this long.
constexpr std::int64_t kToolTipDelayMs = 501;
constexpr float kToolTipMaxWidth = 600;

}  // namespace

void Label::onMouseEnter(MouseEvent& /*event*/) {
    if (!truncated_) {
        return;
    }
    lastMouseMoveTime_ = currentTimeMillis();
    requestTick();
}

void Label::onTick() {
    const boost::shared_ptr<UI> ui = this->ui();
    if (!ui || ui->hovered().get() != this) {
        return;
    }
    if (currentTimeMillis() - lastMouseMoveTime_ < kToolTipDelayMs) {
        requestTick();
        return;
    }
    showToolTip();
}

void Label::onDetached() {
    closeToolTip();
}

void Label::showToolTip() {
    const boost::shared_ptr<UI> ui = this->ui();
    if (!truncated_ || toolTip_ || !ui) {
        return;
    }
    const boost::shared_ptr<UIComponent> root = ui->root();

    const auto container = boost::make_shared<UIComponent>();
    container->anchorAll(0);
    container->setPadding(5);
    container->setKeepChildrenInside(true);
    container->setMouseEnabled(false);
    container->setChildrenMouseEnabled(false);

    const auto tip = boost::make_shared<Label>();
    // The visible text is shown as it is: brackets in it are not mark-up any more.
    tip->setMarkupEnabled(false);
    tip->setText(displayText());
    const gfx::Point pointer = ui->mousePosition();
    tip->anchorTopLeft(pointer.x, pointer.y - 20);
    tip->setProperty(tip->backgroundColor, gfx::Color(0xC0000000));
    tip->setPadding(3, 5, 3, 5);
    tip->setProperty(tip->borderWidth, 1.0f);
    tip->setCornerRadius(3);
    tip->setMaxWidth(std::min(root->size().width - 20, kToolTipMaxWidth));
    tip->setWrapMode(kWrapWord);
    // The border takes the text colour, whichever the tip inherits.
    auto followTextColor = [](UIComponent& c) {
        c.setProperty(c.borderColor, c.styles().value<styles::TextColor>());
    };
    followTextColor(*tip);
    tip->onChange(styleKey<styles::TextColor>()).connect(tip, followTextColor);
    container->addChild(tip);

    toolTip_ = container;
    root->addChild(container);
}

void Label::closeToolTip() {
    if (const UIComponent::Ptr tip = std::move(toolTip_)) {
        toolTip_.reset();
        tip->removeFromParent();
    }
}

}  // namespace qm
