// TextButton: the toolkit's push button. An optional vector icon and an optional caption, side by
// side, stacked or overlaid, on a background that follows the pointer, the press, the keyboard focus
// and a toggled state; emits clicked on a mouse click and, when focusable, on Return.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/click_handler.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui_component.h"
#include "ui/gfx/point.h"

namespace qm {

class Label;
class ListContainer;
class VectorDrawing;
struct FocusEvent;
struct KeyEvent;

class TextButton : public UIComponent {
  public:
    // Style tags read from the button's own collection.
    struct BackgroundColor : StyleTag<gfx::Color> {
        static gfx::Color defaultValue() { return 0; }
    };
    // While hovered or focused and not pressed.
    struct HoveredBackgroundColor : StyleTag<gfx::Color> {
        static gfx::Color defaultValue() { return 0; }
    };
    // While hovered or focused and pressed.
    struct ClickedBackgroundColor : StyleTag<gfx::Color> {
        static gfx::Color defaultValue() { return 0; }
    };
    // Caption colour of a toggled button at rest; 0 hides the caption.
    struct ToggledTextColor : StyleTag<gfx::Color> {
        static gfx::Color defaultValue() { return 0; }
    };
    // Scale of the icon drawing; also sets the icon-caption gap to ceil(3 x scale).
    struct IconScale : StyleTag<float> {
        static float defaultValue() { return 1.75f; }
    };
    // Unless false, the icon scale grows with the text line height (27 gives the plain scale).
    struct AutoScaleIcon : StyleTag<bool> {
        static bool defaultValue() { return true; }
    };

    // iconPosition
    static constexpr std::int32_t kIconLeft = 0;
    static constexpr std::int32_t kIconRight = 1;
    static constexpr std::int32_t kIconAbove = 2;
    static constexpr std::int32_t kIconBelow = 3;
    static constexpr std::int32_t kIconOverlaid = 4;

    // Every click; Return sends a synthetic button-down event (pointer source 2) at the top-left corner.
    EventSlot<UIComponent&, MouseEvent&> clicked;

    // A toggled button takes its text colour as background; otherwise the background tags apply.
    // Read at the next appearance change.
    bool fillWhenToggled = true;

    TextButton();
    ~TextButton() override;

    // Property setters: they end a style binding of the member, and only a different value is stored
    // and handled by the next update.
    void setText(const std::wstring& text);
    // A bundle resource path of a ".vec" or SVG drawing; empty for none.
    void setIcon(const std::wstring& icon);
    void setEnabled(bool enabled);
    // Makes the button focusable exactly while it is enabled.
    void setFocusableWhenEnabled(bool focusable);
    // Fixed size of the icon box; -1 (or less) leaves an axis free.
    void setIconSize(float width, float height);
    void setIconPosition(std::int32_t position);
    // 0 takes the caption's current text colour.
    void setIconColor(gfx::Color color);
    void setIconSingleColor(bool single);
    // Moves the icon box's centre against the caption's centre (subtracted from it).
    void setIconOffset(gfx::Point offset);
    void setToggled(bool toggled);
    // Vertical alignment of caption and icon box: 0 start, 1 centre, 2 end, 3 fill.
    void setContentHeightMode(std::int32_t alignment);
    // The caption's text alignment; the caption fills the width unless it fits to its text (3).
    void setTextAlignment(std::int32_t alignment);

    const std::wstring& text() const { return text_; }
    const std::wstring& icon() const { return icon_; }
    bool isEnabled() const { return enabled_; }
    bool focusableWhenEnabled() const { return focusableWhenEnabled_; }
    float iconWidth() const { return iconWidth_; }
    float iconHeight() const { return iconHeight_; }
    std::int32_t iconPosition() const { return iconPosition_; }
    gfx::Color iconColor() const { return iconColor_; }
    bool iconSingleColor() const { return iconSingleColor_; }
    gfx::Point iconOffset() const { return iconOffset_; }
    bool isToggled() const { return toggled_; }
    bool isFocused() const { return focused_; }

    const boost::shared_ptr<UIComponent>& iconBox() const { return iconBox_; }
    const boost::shared_ptr<VectorDrawing>& iconDrawing() const { return iconDrawing_; }
    const boost::shared_ptr<Label>& label() const { return label_; }
    const boost::shared_ptr<ListContainer>& content() const { return content_; }
    const ClickHandler& clickHandler() const { return clickHandler_; }

    void update(const ChangeSet& changes) override;

  private:
    void placeParts();
    void updateIcon(bool& loaded);
    void updateIconColor();
    void updateEnabled();
    // Caption colour, icon colour and background for the current interaction state.
    void updateAppearance();
    void setCaptionColor(gfx::Color color);
    void onKeyDown(KeyEvent& event);
    void onFocus(FocusEvent& event);

    bool enabled_ = true;
    bool focusableWhenEnabled_ = false;
    std::wstring text_;
    std::wstring icon_;
    float iconWidth_ = -1;
    float iconHeight_ = -1;
    std::int32_t iconPosition_ = kIconLeft;
    gfx::Color iconColor_ = 0;
    bool iconSingleColor_ = true;
    gfx::Point iconOffset_;
    bool toggled_ = false;
    boost::shared_ptr<UIComponent> iconBox_;
    boost::shared_ptr<VectorDrawing> iconDrawing_;
    boost::shared_ptr<Label> label_;
    boost::shared_ptr<ListContainer> content_;
    ClickHandler clickHandler_;
    bool focused_ = false;
    // Handlers on the button's own slots and its click handler live as long as the button.
    boost::shared_ptr<const int> handlerToken_;
};

}  // namespace qm
