// MouseEvent: pointer movement, buttons, the double click, entering and leaving a component, capture
// loss and the wheel.
#pragma once

#include <cstdint>

#include "ui/core/key_modifiers.h"
#include "ui/core/meta_mode_payload.h"
#include "ui/core/ui_event.h"
#include "ui/gfx/point.h"

namespace qm {

struct MouseEvent : UIEvent {
    // kind
    static constexpr std::int32_t kMove = 0;
    static constexpr std::int32_t kButtonDown = 1;
    static constexpr std::int32_t kButtonUp = 2;
    static constexpr std::int32_t kDoubleClick = 3;
    static constexpr std::int32_t kEnter = 4;
    static constexpr std::int32_t kLeave = 5;
    static constexpr std::int32_t kCaptureLost = 6;
    static constexpr std::int32_t kWheel = 7;
    // pointerSource
    static constexpr std::int32_t kMouse = 0;
    static constexpr std::int32_t kTablet = 1;
    static constexpr std::int32_t kDetachedDrag = 2;
    // button
    static constexpr std::int32_t kLeft = 0;
    static constexpr std::int32_t kRight = 1;
    static constexpr std::int32_t kNoButton = 5;

    // position: in the window's root coordinates, UI units. delta: the movement of a move, the scroll
    // amounts of a wheel (a notch is 1), zero otherwise. payload: never null (emptyPayload outside a
    // drag).
    MouseEvent(std::int32_t kind, std::int32_t pointerSource, std::int32_t button, KeyModifiers modifiers,
               const MetaModePayload* payload, gfx::Point position, gfx::Point delta = {},
               bool inverted = false);

    std::int32_t kind() const { return kind_; }
    std::int32_t pointerSource() const { return pointerSource_; }
    std::int32_t button() const { return button_; }
    // False only for a leave.
    bool notLeave() const { return notLeave_; }
    gfx::Point position() const { return position_; }
    // In the coordinates of the component whose slot is running; routing sets it before each slot.
    gfx::Point localPosition() const { return localPosition_; }
    void setLocalPosition(gfx::Point local) { localPosition_ = local; }
    gfx::Point delta() const { return delta_; }
    KeyModifiers modifiers() const { return modifiers_; }
    // The wheel reports its direction inverted (natural scrolling).
    bool inverted() const { return inverted_; }
    const MetaModePayload* payload() const { return payload_; }
    // Every flag of the mask is held.
    bool hasModifiers(std::uint32_t mask) const { return modifiers_.contains(mask); }

  private:
    std::int32_t kind_;
    std::int32_t pointerSource_;
    std::int32_t button_;
    bool notLeave_;
    gfx::Point position_;
    gfx::Point localPosition_;
    gfx::Point delta_;
    KeyModifiers modifiers_;
    bool inverted_;
    const MetaModePayload* payload_;
};

}  // namespace qm
