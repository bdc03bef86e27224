// FocusEvent: a component gained or lost the keyboard focus.
#pragma once

#include <cstdint>

#include "ui/core/ui_event.h"

namespace qm {

struct FocusEvent : UIEvent {
    static constexpr std::int32_t kGained = 0;
    static constexpr std::int32_t kLost = 1;

    explicit FocusEvent(std::int32_t type) : type_(type) {}

    std::int32_t type() const { return type_; }

  private:
    std::int32_t type_;
};

}  // namespace qm
