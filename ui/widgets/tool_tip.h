// ToolTip: a short text shown near the pointer once it has rested on a component. Added as a child
// of the component it describes (its target); its label is shown in the root of the window's tree, kept
// inside the window.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "ui/core/hover_handler.h"
#include "ui/core/ui_component.h"

namespace qm {

class Label;
class UI;

class ToolTip : public UIComponent {
  public:
    // The pointer must rest on the target this long before the tip shows.
    static constexpr std::int64_t kDelayMs = 301;
    // How far below the pointer the tip is placed.
    static constexpr float kOffsetY = 20;

    ToolTip();
    ~ToolTip() override;

    // An empty text shows nothing (and hides a tip that is shown).
    void setText(const std::wstring& text);
    // Shows the label at the pointer, where it stays until hidden, or hides it.
    void setShown(bool show);

    void tick() override;

    const boost::shared_ptr<Label>& label() const { return label_; }

  private:
    void onAttached();
    void onDetaching();
    void onMouseMove();
    void onMouseLeave();

    std::int64_t hoverStart_ = 0;
    HoverHandler hoverHandler_;
    boost::shared_ptr<Label> label_;
    // The label's parent: covers the root while the tip shows.
    UIComponent::Ptr frame_;
    // The target whose events the tool tip follows, and the token of those handlers.
    boost::weak_ptr<UIComponent> target_;
    boost::shared_ptr<const void> targetToken_;
    boost::shared_ptr<const void> ownToken_;
};

}  // namespace qm
