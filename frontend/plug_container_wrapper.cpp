/*
 * Derives a grid's column count and the width of its tiles from the group's own width. update()
 * computes both when the bounds or the tile width change, and keeps the column width. The grid's
 * child signals apply that kept width again, so a tile added between two layouts fits its column
 * without waiting for the next one.
 */
#include "frontend/plug_container_wrapper.h"

#include <algorithm>
#include <cmath>

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_styles.h"

namespace qm {

namespace {

constexpr float kGridTop = 45;
constexpr float kColumnSpacing = 10;
constexpr float kMaxColumns = 1000;

}  // namespace

PlugContainerWrapper::PlugContainerWrapper(const std::wstring& title, float titleInset)
    : title_(boost::make_shared<Label>()),
      grid_(boost::make_shared<GridContainer>(GridContainer::kColumnByColumn)) {
    title_->anchorTopLeft(titleInset, 0);
    title_->setText(title);
    title_->applyStyles(extraLargeTextStyle);
    title_->setStyle<styles::TextWeight>(0);
    addChild(title_);

    grid_->anchorTop(kGridTop);
    grid_->setSpacingX(kColumnSpacing);
    grid_->setSpacingY(0);
    grid_->setProportional(true);
    const auto token = eventToken();
    grid_->childAdded.then(token, this, &PlugContainerWrapper::onGridChildrenChanged);
    grid_->childRemoved.then(token, this, &PlugContainerWrapper::onGridChildrenChanged);
    addChild(grid_);

    setClipContent(true);
    // Set by hand because the grid starts empty and no child signal has come yet; from here on
    // onGridChildrenChanged() decides.
    setVisibility(kCollapsed);
}

PlugContainerWrapper::~PlugContainerWrapper() = default;

void PlugContainerWrapper::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    if (!changes.contains(changeKeys::bounds) && !changes.contains(&tileWidth_)) {
        return;
    }
    // A NaN (no tile width) or a count below 2 gives one column.
    const float fitting = std::trunc(size().width / tileWidth_);
    // The cap comes before the cast, since an infinite quotient does not fit an int. A width of
    // 700 with tiles of 217 gives 3 columns, a grid of 651 and tiles of floor((651 - 20) / 3) =
    // 210.
    const int columns = fitting >= 2 ? int(std::min(fitting, kMaxColumns)) : 1;
    grid_->setColumns(columns);
    grid_->setFixedWidth(float(columns) * tileWidth_);
    // Whole pixels; what the rounding leaves stays at the grid's right.
    columnWidth_ =
        std::floor((float(columns) * tileWidth_ - float(columns - 1) * kColumnSpacing) / float(columns));
    fitTilesToColumns();
}

void PlugContainerWrapper::fitTilesToColumns() {
    // The negated test also turns away a NaN width, besides the 0 held before the first layout.
    if (!(columnWidth_ > 0)) {
        return;
    }
    for (const auto& tile : grid_->children()) {
        tile->setFixedWidth(columnWidth_);
    }
}

void PlugContainerWrapper::onGridChildrenChanged() {
    setVisibility(grid_->children().empty() ? kCollapsed : kVisible);
    fitTilesToColumns();
}

}  // namespace qm
