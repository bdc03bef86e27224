/*
 * Builds a push button from a list container, an icon box and a caption label, and keeps these
 * parts in step with the button's properties. Most setters only store a property; update() then
 * looks at which keys changed and runs the matching helper. Pointer, press and focus changes take
 * a shorter path: their listeners call updateAppearance() directly, which works out the colours
 * from the click handler's state, focused_ and toggled_. Mouse clicks arrive through the click
 * handler and Enter through onKeyDown(), and both leave by the same clicked slot.
 */
#include "ui/widgets/text_button.h"

#include <cmath>

#include <boost/make_shared.hpp>

#include "ui/core/focus_event.h"
#include "ui/core/key_codes.h"
#include "ui/core/key_event.h"
#include "ui/core/meta_mode_payload.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/mouse_event.h"
#include "ui/gfx/paint.h"
#include "ui/widgets/drawing_data.h"
#include "ui/widgets/label.h"
#include "ui/widgets/list_container.h"
#include "ui/widgets/vector_drawing.h"

namespace qm {

namespace {

// Real pointers report 0 (mouse) or 1 (tablet); a click made from the keyboard reports 2.
constexpr std::int32_t kSyntheticPointerSource = 2;
// The line height at which the icon keeps its plain scale.
constexpr float kIconReferenceLineHeight = 27;

}  // namespace

TextButton::TextButton() : handlerToken_(boost::make_shared<const int>(0)) {
    // The click handler's own slot is forwarded, so that listeners connect to one slot for both
    // mouse and keyboard clicks.
    clickHandler_.clicked.connect(
        handlerToken_, [this](UIComponent& button, MouseEvent& event) { clicked.emit(button, event); });
    setStyle<styles::MouseCursor>(MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand));

    content_ = boost::make_shared<ListContainer>(ListContainer::kHorizontal);
    content_->setHorizontalAlignment(kAlignFill);
    content_->setVerticalAlignment(kAlignFill);
    addChild(content_);

    iconBox_ = boost::make_shared<UIComponent>();
    iconBox_->setMouseEnabled(false);
    iconBox_->pixelSnap = 0;
    iconDrawing_ = boost::make_shared<VectorDrawing>();
    iconDrawing_->setHorizontalAlignment(kAlignCenter);
    iconDrawing_->setVerticalAlignment(kAlignCenter);
    // Matches the initial iconSingleColor_ (true), because update() copies that flag only when it
    // is reported as changed.
    iconDrawing_->setProperty(iconDrawing_->useOverrideColor, true);
    iconDrawing_->pixelSnap = 0;
    iconBox_->addChild(iconDrawing_);

    label_ = boost::make_shared<Label>();
    label_->setMouseEnabled(false);
    label_->setVerticalAlignment(kAlignCenter);

    // The handler's listeners come first, so its hover and press are current in the ones below.
    clickHandler_.attach(sharedThis());
    setChildrenMouseEnabled(false);

    const auto appearance = [this](MouseEvent&) { updateAppearance(); };
    for (const int kind :
         {MouseEvent::kButtonDown, MouseEvent::kButtonUp, MouseEvent::kEnter, MouseEvent::kLeave}) {
        mouseEvents(kind, kBubblePhase).connect(handlerToken_, appearance);
    }
    keyEvents(KeyEvent::kKeyDown, kBubblePhase).then(handlerToken_, this, &TextButton::onKeyDown);
    focusEvents(FocusEvent::kGained, kBubblePhase).then(handlerToken_, this, &TextButton::onFocus);
    focusEvents(FocusEvent::kLost, kBubblePhase).then(handlerToken_, this, &TextButton::onFocus);
}

TextButton::~TextButton() = default;

void TextButton::setText(const std::wstring& text) {
    setProperty(text_, text);
}

void TextButton::setIcon(const std::wstring& icon) {
    setProperty(icon_, icon);
}

void TextButton::setEnabled(bool enabled) {
    setProperty(enabled_, enabled);
}

void TextButton::setFocusableWhenEnabled(bool focusable) {
    setProperty(focusableWhenEnabled_, focusable);
}

void TextButton::setIconSize(float width, float height) {
    setProperty(iconWidth_, width);
    setProperty(iconHeight_, height);
}

void TextButton::setIconPosition(std::int32_t position) {
    setProperty(iconPosition_, position);
}

void TextButton::setIconColor(gfx::Color color) {
    setProperty(iconColor_, color);
}

void TextButton::setIconSingleColor(bool single) {
    setProperty(iconSingleColor_, single);
}

void TextButton::setIconOffset(gfx::Point offset) {
    setProperty(iconOffset_, offset);
}

void TextButton::setToggled(bool toggled) {
    setProperty(toggled_, toggled);
}

// Goes straight to the parts and is not stored. placeParts() sets the icon box's vertical
// alignment again, so a later change of icon position replaces the value given here for the icon
// box, while the caption keeps it.
void TextButton::setContentHeightMode(std::int32_t alignment) {
    label_->setVerticalAlignment(alignment);
    iconBox_->setVerticalAlignment(alignment);
}

void TextButton::setTextAlignment(std::int32_t alignment) {
    label_->setTextAlignment(alignment);
    label_->setHorizontalAlignment(alignment == Label::kAlignTextFit ? kAlignStart : kAlignFill);
}

void TextButton::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    if (changes.contains(&iconPosition_)) {
        placeParts();
    }
    // With the default icon scale of 1.75, a line height of 27 gives 1.75 * 27 / 27 = 1.75, and
    // one of 15 gives 1.75 * 15 / 27, about 0.97. With AutoScaleIcon off, the style's scale is
    // used as it is.
    if (changes.contains(styleKey<IconScale>()) || changes.contains(styleKey<styles::TextLineHeight>()) ||
        changes.contains(styleKey<AutoScaleIcon>())) {
        float scale = styles().value<IconScale>();
        if (styles().value<AutoScaleIcon>()) {
            scale *= styles().value<styles::TextLineHeight>() / kIconReferenceLineHeight;
        }
        iconDrawing_->setProperty(iconDrawing_->scale, scale);
    }
    // Set by updateIcon() when it has loaded a drawing, so that the colours are applied again in
    // this same update.
    bool loaded = false;
    if (changes.contains(&icon_) || changes.contains(&iconWidth_) || changes.contains(&iconHeight_)) {
        updateIcon(loaded);
    }
    if (changes.contains(&text_)) {
        label_->setText(text_);
        label_->setVisibility(text_.empty() ? kCollapsed : kVisible);
    }
    if (changes.contains(&iconSingleColor_)) {
        iconDrawing_->setProperty(iconDrawing_->useOverrideColor, iconSingleColor_);
    }
    if (stylesChangedIn(changes) || loaded || changes.contains(&iconColor_) || changes.contains(&toggled_)) {
        updateIconColor();
        updateAppearance();
    }
    // The focusable flag counts too, so that turning it on after the first update takes effect.
    if (changes.contains(&enabled_) || changes.contains(styleKey<styles::DisabledColorMatrix>()) ||
        changes.contains(&focusableWhenEnabled_)) {
        updateEnabled();
    }
    if (changes.contains(changeKeys::layout) || changes.contains(&iconOffset_)) {
        // The icon follows the caption's centre: a caption offset of (0, 2) and an icon offset of
        // (3, 0) put the box at (-3, 2). Layout changes count as well, since they can move the
        // caption.
        iconBox_->setCenterOffset(label_->centerOffset() - iconOffset_);
    }
}

// Rebuilds the arrangement from nothing. Both parts are also removed from their own parents,
// because in the overlaid position they hang directly under the button, where emptying content_
// does not reach them.
void TextButton::placeParts() {
    content_->removeAllChildren();
    iconBox_->removeFromParent();
    label_->removeFromParent();
    switch (iconPosition_) {
        case kIconLeft:
        case kIconRight:
            iconBox_->setHorizontalAlignment(kAlignStart);
            iconBox_->setVerticalAlignment(kAlignCenter);
            content_->setOrientation(ListContainer::kHorizontal);
            break;
        case kIconOverlaid:
            iconBox_->setHorizontalAlignment(kAlignCenter);
            iconBox_->setVerticalAlignment(kAlignCenter);
            break;
        // Takes kIconAbove, kIconBelow and any value that is not a known position. Such an unknown
        // value also reaches the last branch below, so it ends up like kIconBelow: vertical, with
        // the caption first.
        default:
            iconBox_->setHorizontalAlignment(kAlignCenter);
            iconBox_->setVerticalAlignment(kAlignStart);
            content_->setOrientation(ListContainer::kVertical);
            break;
    }
    // The order of adding decides which part comes first in the list, so left and above add the
    // icon before the caption.
    if (iconPosition_ == kIconLeft || iconPosition_ == kIconAbove) {
        content_->addChild(iconBox_);
        content_->addChild(label_);
    } else if (iconPosition_ == kIconOverlaid) {
        // Overlaid parts bypass content_, which would lay them out one after the other; it stays
        // in the button without children.
        addChild(iconBox_);
        addChild(label_);
    } else {
        content_->addChild(label_);
        content_->addChild(iconBox_);
    }
}

void TextButton::updateIcon(bool& loaded) {
    // The default scale of 1.75 gives ceil(5.25) = 6. The line height factor that update() applies
    // to the drawing does not enter here.
    content_->setSpacing(std::ceil(styles().value<IconScale>() * 3));
    // An empty path clears the drawing in both branches: a spacer must not keep showing an old icon.
    if (icon_.empty()) {
        iconDrawing_->setDrawing(DrawingData());
    } else {
        iconDrawing_->loadResource(icon_);
        loaded = true;
    }
    // A size on one axis is enough to keep the box without an icon: an empty path with width 20
    // and height -1 leaves a spacer 20 wide. Only with no icon and both axes at -1 or less does
    // the box collapse.
    if (!icon_.empty() || iconWidth_ > -1 || iconHeight_ > -1) {
        iconBox_->setVisibility(kVisible);
        iconBox_->setFixedSize(iconWidth_, iconHeight_);
    } else {
        iconBox_->setVisibility(kCollapsed);
    }
}

void TextButton::updateIconColor() {
    // Read from the label's styles and not the button's, so that a hover or toggled colour put on
    // the caption reaches the icon too. The caption's colour must therefore be settled before this
    // runs.
    const gfx::Color color = iconColor_ != 0 ? iconColor_ : label_->styles().value<styles::TextColor>();
    iconDrawing_->setProperty(iconDrawing_->overrideColor, color);
}

void TextButton::updateEnabled() {
    setMouseEnabled(enabled_);
    // Without the flag, the focusable state is left as it was set elsewhere, even when the button
    // is disabled.
    if (focusableWhenEnabled_) {
        setFocusable(enabled_);
    }
    if (enabled_) {
        clearLayerPaint();
    } else {
        // A disabled button keeps its normal colours; the matrix is applied as a colour filter on
        // the layer paint, and enabling the button clears that paint again.
        gfx::Paint paint;
        paint.setColorFilter(styles().value<styles::DisabledColorMatrix>());
        setLayerPaint(paint);
    }
}

void TextButton::setCaptionColor(gfx::Color color) {
    label_->setStyle<styles::TextColor>(color);
}

// Picks the colours in order of precedence: toggled, then active, then at rest. It reads only
// current state, so it can be called after any event without knowing what changed.
void TextButton::updateAppearance() {
    const StyleCollection& own = styles();
    // Keyboard focus counts as hovering, so a focused button shows the hover colours without a
    // pointer over it.
    const bool active = clickHandler_.isHovered() || focused_;
    const bool pressed = clickHandler_.isPressed();
    const gfx::Color hoverText = own.value<styles::TextColorHover>();
    const gfx::Color toggledText = own.value<ToggledTextColor>();
    gfx::Color background = 0;
    if (toggled_) {
        // A hover colour of 0 means none is set, and the toggled colour then stays while the
        // button is active.
        setCaptionColor(active && hoverText != 0 ? hoverText : toggledText);
        if (fillWhenToggled) {
            background = own.value<styles::TextColor>();
        } else if (active) {
            background = pressed ? own.value<ClickedBackgroundColor>() : own.value<HoveredBackgroundColor>();
        } else {
            background = own.value<BackgroundColor>();
        }
    } else if (active) {
        // Without a hover colour the caption gets the button's normal text colour, which also
        // replaces a toggled colour left from before.
        setCaptionColor(hoverText != 0 ? hoverText : own.value<styles::TextColor>());
        background = pressed ? own.value<ClickedBackgroundColor>() : own.value<HoveredBackgroundColor>();
    } else {
        // Drops the colour set by the other branches, so that the caption takes its colour from
        // its remaining styles again.
        label_->clearStyle<styles::TextColor>();
        background = own.value<BackgroundColor>();
    }
    // Must follow the caption changes above: with an iconColor_ of 0 the icon copies the caption's
    // colour as it is now.
    updateIconColor();
    setProperty(backgroundColor, background);
}

void TextButton::onKeyDown(KeyEvent& event) {
    // The enabled check is needed beside the focus check, because updateEnabled() takes
    // focusability away only when focusableWhenEnabled_ is set.
    if (!enabled_ || !isFocusable() || event.key() != keys::Enter || !isAttached()) {
        return;
    }
    MouseEvent click(MouseEvent::kButtonDown, kSyntheticPointerSource, MouseEvent::kLeft, event.modifiers(),
                     &emptyPayload, toWindow({0, 0}));
    // Emitted directly and not through the click handler, so Enter does not put the button into
    // its pressed look.
    clicked.emit(*this, click);
}

void TextButton::onFocus(FocusEvent& event) {
    // One handler serves both focus events, and the flag must be stored before the colours are
    // worked out from it.
    focused_ = event.type() == FocusEvent::kGained;
    updateAppearance();
}

}  // namespace qm
