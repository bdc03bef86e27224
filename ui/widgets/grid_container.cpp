/*
 * Lays out the children in two passes over the same order: the first finds the natural column
 * widths and row heights, the second shares out spare space and places the children. Children that
 * take no space are skipped in both without using up a cell, so the others close up. update
 * requests a new layout when one of the grid's own properties changed.
 */
#include "ui/widgets/grid_container.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace qm {

GridContainer::GridContainer(std::int32_t orientation) : orientation_(orientation) {}

void GridContainer::update(const ChangeSet& changes) {
    if (columns_ < 1) {
        columns_ = 1;
    }
    UIComponent::update(changes);
    const ChangeKey own[] = {&orientation_,         &spacingX_,         &spacingY_,
                             &stretchColumn_,       &columns_,          &proportional_,
                             &uniformColumnWidths_, &uniformRowHeights_};
    if (std::any_of(std::begin(own), std::end(own), [&](ChangeKey k) { return changes.contains(k); })) {
        invalidate(changeKeys::layout);
    }
}

void GridContainer::layout() {
    // Copies: placing a child emits events whose handlers may change the tree.
    const std::vector<Ptr> all = children();
    // Guards the divisions below even when a layout runs before update has raised the value.
    const int columns = std::max(columns_, 1);
    // Rounds up: 7 children in 3 columns give (7 + 2) / 3 = 3 rows. Skipped children count too, so
    // cellOf can't go past the last row.
    const int rows = int((all.size() + std::size_t(columns) - 1) / std::size_t(columns));
    const bool rowByRow = orientation_ == kRowByRow;
    // With 3 columns and 2 rows, child 4 lands in row 1, column 1 when filling by rows, and in row
    // 0, column 2 when filling by columns.
    const auto cellOf = [&](int n) {
        return rowByRow ? std::pair{n / columns, n % columns} : std::pair{n % rows, n / rows};
    };

    std::vector<float> widths(std::size_t(columns), 0.0f);
    std::vector<float> heights(std::size_t(rows), 0.0f);
    int n = 0;
    for (const Ptr& child : all) {
        if (!child->takesSpace()) {
            continue;
        }
        const gfx::Size natural = child->preferredSize(true);
        const auto [row, column] = cellOf(n++);
        widths[std::size_t(column)] =
            std::max(widths[std::size_t(column)], child->margin().horizontal() + natural.width);
        heights[std::size_t(row)] =
            std::max(heights[std::size_t(row)], child->margin().vertical() + natural.height);
    }
    if (uniformColumnWidths_) {
        std::fill(widths.begin(), widths.end(), *std::max_element(widths.begin(), widths.end()));
    }
    // Only the heights can be empty, when there are no children; there is at least one column.
    if (uniformRowHeights_ && !heights.empty()) {
        std::fill(heights.begin(), heights.end(), *std::max_element(heights.begin(), heights.end()));
    }
    const float sumW = std::accumulate(widths.begin(), widths.end(), 0.0f);
    const float sumH = std::accumulate(heights.begin(), heights.end(), 0.0f);
    const float totalW = sumW + (columns >= 2 ? float(columns - 1) * spacingX_ : 0);
    const float totalH = sumH + (rows >= 2 ? float(rows - 1) * spacingY_ : 0);
    const Edges& pad = padding();
    const bool growsX = horizontalAlignment() == kAlignFill || fixedSize().width >= 0;
    const bool growsY = verticalAlignment() == kAlignFill || fixedSize().height >= 0;
    // Never negative: a grid smaller than its content keeps the natural cell sizes and overflows.
    const float extraW = growsX ? std::max(0.0f, size().width - (pad.left + totalW + pad.right)) : 0;
    const float extraH = growsY ? std::max(0.0f, size().height - (pad.top + totalH + pad.bottom)) : 0;

    float x = pad.left;
    float y = pad.top;
    n = 0;
    for (const Ptr& child : all) {
        if (!child->takesSpace()) {
            continue;
        }
        const auto [row, column] = cellOf(n++);
        if (rowByRow && column == 0) {
            x = pad.left;
        }
        if (!rowByRow && row == 0) {
            y = pad.top;
        }
        const float columnWidth = widths[std::size_t(column)];
        const float rowHeight = heights[std::size_t(row)];
        float ex;
        if (stretchColumn_ >= 0 && stretchColumn_ < columns) {
            ex = column == stretchColumn_ ? extraW : 0;
        } else if (proportional_ && sumW > 0) {
            // Natural widths of 100 and 50 with 30 to spare gain 20 and 10.
            ex = std::floor(columnWidth * extraW / sumW);
        } else {
            // The same widths become (150 + 30) / 2 = 90 each, so the wider column shrinks by 10.
            // This evens out the columns even without spare space.
            ex = std::floor((sumW + extraW) / float(columns) - columnWidth);
        }
        const float ey =
            proportional_ && sumH > 0 ? extraH * rowHeight / sumH : (sumH + extraH) / float(rows) - rowHeight;
        const float cellWidth = columnWidth + ex;
        const float cellHeight = rowHeight + std::floor(ey);
        placeChild(*child, {x, y}, {x + cellWidth, y + cellHeight});
        if (rowByRow) {
            x += cellWidth + spacingX_;
            // The cells of a row share one height, so the last one's is enough to step down to the
            // next row.
            if (column == columns - 1) {
                y += cellHeight + spacingY_;
            }
        } else {
            y += cellHeight + spacingY_;
            if (row == rows - 1) {
                x += cellWidth + spacingX_;
            }
        }
    }
    // Uses the natural totals without the extra space, so a stretched grid doesn't raise its own
    // minimum and can shrink again.
    setMinSize(totalW + pad.left + pad.right, totalH + pad.top + pad.bottom);
}

}  // namespace qm
