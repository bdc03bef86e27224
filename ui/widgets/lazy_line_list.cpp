#include "ui/widgets/lazy_line_list.h"

#include <algorithm>
#include <cmath>

#include <boost/make_shared.hpp>

namespace qm {

LazyLineList::LazyLineList(std::unique_ptr<Rows> rows)
    : rows_(std::move(rows)), handlerToken_(boost::make_shared<const int>(0)) {
    // Scrolling moves an ancestor, and every descendant hears of it: the rows in view change.
    const auto relayout = [this](UIComponent&) { invalidate(changeKeys::layout); };
    moved.connect(handlerToken_, relayout);
    attached.connect(handlerToken_, [this](UIComponent&, const boost::shared_ptr<UI>&) {
        watchClippingAncestors();
        invalidate(changeKeys::layout);
    });
    detached.connect(handlerToken_,
                     [this](UIComponent&, const boost::shared_ptr<UI>&) { ancestorToken_.reset(); });
}

LazyLineList::~LazyLineList() = default;

void LazyLineList::watchClippingAncestors() {
    // A viewport that grows shows more rows without moving the list.
    ancestorToken_ = boost::make_shared<const int>(0);
    for (Ptr at = parent(); at; at = at->parent()) {
        if (at->clipContent() || !at->parent()) {
            at->resized.connect(ancestorToken_, [this](UIComponent&) { invalidate(changeKeys::layout); });
        }
    }
}

std::pair<float, float> LazyLineList::visibleBand() const {
    const gfx::Rect own = windowRect();
    float top = own.top;
    float bottom = own.bottom;
    for (Ptr at = parent(); at; at = at->parent()) {
        if (at->clipContent() || !at->parent()) {
            const gfx::Rect clip = at->windowRect();
            top = std::max(top, clip.top);
            bottom = std::min(bottom, clip.bottom);
        }
    }
    return {top - own.top, bottom - own.top};
}

void LazyLineList::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    // Other text styles measure the rows differently.
    if (stylesChangedIn(changes)) {
        measuredWidth_ = -1;
        invalidate(changeKeys::layout);
    }
}

void LazyLineList::layout() {
    const float width = size().width;
    if (width != measuredWidth_ || heights_.size() != rows_->count()) {
        measuredWidth_ = width;
        heights_.assign(rows_->count(), 0.0f);
        rows_->measure(*this, width, heights_);
        tops_.resize(heights_.size());
        // As a vertical list stacks them: each row starts at the previous one's rounded-up end.
        float pos = 0;
        for (std::size_t i = 0; i < heights_.size(); ++i) {
            tops_[i] = pos;
            pos += std::ceil(heights_[i]);
        }
    }
    float total = 0;
    for (const float height : heights_) {
        total += height;
    }
    setContentSize(std::ceil(padding().left + padding().right),
                   std::ceil(total + padding().top + padding().bottom));

    const auto [bandTop, bandBottom] = visibleBand();
    std::size_t first = 0;
    std::size_t last = 0;
    // Before the list has its width every row counts one line high, so a band's worth of rows would
    // be built, long ones whole, only to be dropped once the width comes: nothing is built until then.
    if (bandBottom > bandTop && !heights_.empty() && width > 0) {
        // Rows meeting the band: from the last row starting at or above its top to the last row
        // starting above its bottom.
        const float top = bandTop - padding().top;
        const float bottom = bandBottom - padding().top;
        first = std::size_t(std::upper_bound(tops_.begin(), tops_.end(), top) - tops_.begin());
        first = first > 0 ? first - 1 : 0;
        last = std::size_t(std::lower_bound(tops_.begin(), tops_.end(), bottom) - tops_.begin());
        last = std::max(last, first);
    }

    for (auto it = built_.begin(); it != built_.end();) {
        if (it->first < first || it->first >= last) {
            removeChild(it->second);
            it = built_.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t i = first; i < last; ++i) {
        auto [it, added] = built_.try_emplace(i);
        if (added) {
            it->second = rows_->build(i);
            addChild(it->second);
        }
        const float x0 = padding().left;
        const float x1 = size().width - padding().right;
        const float y0 = padding().top + tops_[i];
        placeChild(*it->second, {x0, y0}, {x1, y0 + heights_[i]});
    }
}

}  // namespace qm
