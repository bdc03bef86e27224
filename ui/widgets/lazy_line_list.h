// LazyLineList: a vertical list of many rows (lines of a long text, say) that builds a row's
// component only while the row can be seen. Every row is measured for the list's width, so the
// list is exactly as tall as the stacked rows would be and a scroll bar over it is exact; rows that
// leave the view are dropped and built again when they come back.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ui/core/ui_component.h"

namespace qm {

class LazyLineList : public UIComponent {
  public:
    // What the list shows: the rows' count, their components and their heights.
    class Rows {
      public:
        virtual ~Rows() = default;
        virtual std::size_t count() const = 0;
        // The component of one row, placed by the list in the row's band across its whole width.
        virtual Ptr build(std::size_t index) = 0;
        // The preferred height of every row when the list is `width` wide (heights has count()
        // entries). May add collapsed probe components to the list to measure with its styles.
        virtual void measure(LazyLineList& list, float width, std::vector<float>& heights) = 0;
    };

    explicit LazyLineList(std::unique_ptr<Rows> rows);
    ~LazyLineList() override;

    void update(const ChangeSet& changes) override;
    void layout() override;

    const Rows& rows() const { return *rows_; }
    std::size_t rowCount() const { return heights_.size(); }
    // The rows built now, by index.
    const std::map<std::size_t, Ptr>& builtRows() const { return built_; }
    // The top of a row in the list, as of the last layout.
    float rowTop(std::size_t index) const { return tops_[index]; }
    float rowHeight(std::size_t index) const { return heights_[index]; }

  private:
    // The part of the list that its clipping ancestors and the root leave in view, in its own
    // coordinates (top and bottom).
    std::pair<float, float> visibleBand() const;
    void watchClippingAncestors();

    std::unique_ptr<Rows> rows_;
    std::vector<float> heights_;
    std::vector<float> tops_;
    float measuredWidth_ = -1;
    std::map<std::size_t, Ptr> built_;
    // Handlers on the list's own slots live as long as the list; those on ancestors as long as the
    // attachment they were made for.
    boost::shared_ptr<const int> handlerToken_;
    boost::shared_ptr<const int> ancestorToken_;
};

}  // namespace qm
