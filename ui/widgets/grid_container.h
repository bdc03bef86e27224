// GridContainer: places its children in the cells of a grid with a given number of columns, filled
// row by row (orientation 1) or column by column (any other value).
#pragma once

#include <cstdint>

#include "ui/core/ui_component.h"

namespace qm {

class GridContainer : public UIComponent {
  public:
    static constexpr std::int32_t kRowByRow = 1;
    static constexpr std::int32_t kColumnByColumn = 0;

    explicit GridContainer(std::int32_t orientation);

    std::int32_t orientation() const { return orientation_; }
    float spacingX() const { return spacingX_; }
    float spacingY() const { return spacingY_; }
    std::int32_t stretchColumn() const { return stretchColumn_; }
    std::int32_t columns() const { return columns_; }
    bool proportional() const { return proportional_; }
    bool uniformColumnWidths() const { return uniformColumnWidths_; }
    bool uniformRowHeights() const { return uniformRowHeights_; }

    void setSpacingX(float spacing) { setProperty(spacingX_, spacing); }
    void setSpacingY(float spacing) { setProperty(spacingY_, spacing); }
    // The one column that takes all extra width; outside 0..columns - 1 none does.
    void setStretchColumn(std::int32_t column) { setProperty(stretchColumn_, column); }
    // Raised to 1 by the next update when below.
    void setColumns(std::int32_t columns) { setProperty(columns_, columns); }
    // Extra space shared in proportion to the natural sizes; false shares it so that all columns
    // are equally wide and all rows equally tall.
    void setProportional(bool proportional) { setProperty(proportional_, proportional); }
    void setUniformColumnWidths(bool uniform) { setProperty(uniformColumnWidths_, uniform); }
    void setUniformRowHeights(bool uniform) { setProperty(uniformRowHeights_, uniform); }

    void update(const ChangeSet& changes) override;
    void layout() override;

  private:
    std::int32_t orientation_;
    float spacingX_ = 0;
    float spacingY_ = 0;
    std::int32_t stretchColumn_ = -1;
    std::int32_t columns_ = 2;
    bool proportional_ = true;
    bool uniformColumnWidths_ = false;
    bool uniformRowHeights_ = false;
};

}  // namespace qm
