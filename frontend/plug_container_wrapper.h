// PlugContainerWrapper: one titled group of product tiles whose grid takes as many columns as its
// width holds tiles, so the list reflows with the window. The group is collapsed while its grid is
// empty. The main screen inserts and removes the tiles in the grid directly; the group gives each of
// them its column's share of the grid, whatever the tile's text would ask for.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "ui/core/ui_component.h"

namespace qm {

class GridContainer;
class Label;

class PlugContainerWrapper : public UIComponent {
  public:
    static constexpr float kDefaultTileWidth = 217;

    // The title stands at the top, titleInset from the left; the grid starts 45 below the top.
    PlugContainerWrapper(const std::wstring& title, float titleInset);
    ~PlugContainerWrapper() override;

    // The width one column stands for.
    float tileWidth() const { return tileWidth_; }
    void setTileWidth(float width) { setProperty(tileWidth_, width); }

    const boost::shared_ptr<GridContainer>& grid() const { return grid_; }
    const boost::shared_ptr<Label>& title() const { return title_; }
    float columnWidth() const { return columnWidth_; }

    void update(const ChangeSet& changes) override;

  private:
    void onGridChildrenChanged();
    void fitTilesToColumns();

    float tileWidth_ = kDefaultTileWidth;
    // The width of each tile: the grid's width less the gaps, shared by the columns; 0 before the
    // first layout.
    float columnWidth_ = 0;
    boost::shared_ptr<Label> title_;
    boost::shared_ptr<GridContainer> grid_;
};

}  // namespace qm
