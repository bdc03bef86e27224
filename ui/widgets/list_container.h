// ListContainer: lays its children out one after another along one axis with a fixed gap; children
// that fill on that axis share the free space.
#pragma once

#include <cstdint>

#include "ui/core/ui_component.h"

namespace qm {

class ListContainer : public UIComponent {
  public:
    static constexpr std::int32_t kHorizontal = 0;
    static constexpr std::int32_t kVertical = 1;

    explicit ListContainer(std::int32_t orientation);

    std::int32_t orientation() const { return orientation_; }
    float spacing() const { return spacing_; }
    void setOrientation(std::int32_t orientation) { setProperty(orientation_, orientation); }
    // The gap between two adjacent children that take space.
    void setSpacing(float spacing) { setProperty(spacing_, spacing); }

    void update(const ChangeSet& changes) override;
    void layout() override;

  private:
    std::int32_t orientation_;
    float spacing_ = 0;
};

}  // namespace qm
