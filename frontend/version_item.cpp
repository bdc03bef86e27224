/*
 * Draws a version row whose look fades between unchosen and chosen by the clock. setSelected
 * stores a start value, a target and a start time; tick works out the present value from them,
 * applies it as a colour filter over the whole row and asks for another tick until the time is up.
 * No step depends on the frame rate, and a fade can be turned round midway.
 */
#include "frontend/version_item.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "frontend/style_presets.h"
#include "sdk/src/common/util/clock.h"
#include "sdk/src/common/util/version.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/paint.h"
#include "ui/widgets/fade_container.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/vector_drawing.h"

namespace qm {

// setSelected(false) starts a fade, which the next lines cancel: with a duration of 0 highlightAt
// returns the target at once, so the tick call gives a new row its unchosen look without any
// animation.
VersionItem::VersionItem() {
    build();
    release = Release();
    setSelected(false);
    highlightFrom_ = highlightTo_ = 0;
    highlightDuration_ = 0;
    highlightStart_ = currentTimeMillis();
    tick();
    setStyle<styles::MouseCursor>(MouseCursor::getSystemCursor(SystemMouseCursor::PointingHand));
    clickHandler_.attach(sharedThis());
    clickHandler_.hoverChanged.then(eventToken(), this, &VersionItem::onHoverChanged);
    clickHandler_.clicked.then(eventToken(), this, &VersionItem::onClicked);
}

VersionItem::~VersionItem() = default;

void VersionItem::build() {
    setPadding(5);
    // Keeps the mouse from the mark and the label, so the row is a single target for hovering and
    // clicks.
    setChildrenMouseEnabled(false);

    const auto row = boost::make_shared<HListContainer>();
    row->setFixedWidth(400);

    checkMark_ = boost::make_shared<FadeContainer>();
    checkMark_->setPadding(2, 10, 2, 10);
    checkMark_->setHorizontalAlignment(kAlignCenter);
    checkMark_->setVerticalAlignment(kAlignCenter);
    // The same duration as the row's colour change, so both run in step.
    checkMark_->setDuration(kHighlightSeconds);
    checkMark_->setOpacity(0, true);
    const auto tick = boost::make_shared<VectorDrawing>();
    tick->loadResource(L"icons/done.vec");
    checkMark_->addChild(tick);
    row->addChild(checkMark_);

    label_ = boost::make_shared<Label>();
    label_->applyStyles(largeHeadingTextStyle());
    label_->setVerticalAlignment(kAlignCenter);
    row->addChild(label_);

    addChild(row);
}

void VersionItem::setRelease(const Release& given) {
    if (given.version == release.version)
        return;
    release = given;
    invalidate(&release);
    repaint();
}

void VersionItem::setSelected(bool value) {
    selected = value;
    const std::int64_t now = currentTimeMillis();
    // Must be read before the fields below are overwritten, as it is computed from them. A row
    // deselected 50 ms ago stands at 0.5 and, chosen again, goes from 0.5 to 1 instead of jumping.
    highlightFrom_ = highlightAt(now);
    highlightTo_ = value ? 1.0f : 0.0f;
    highlightDuration_ = kHighlightSeconds;
    highlightStart_ = now;
    if (checkMark_)
        checkMark_->setOpacity(value ? 1.0f : 0.0f, false);
    requestTick();
}

void VersionItem::setSuffix(const std::wstring& value) {
    if (value == suffix)
        return;
    suffix = value;
    invalidate(&suffix);
}

// Elapsed milliseconds become a share of the duration: 50 ms of 0.1 s give 0.5. A duration of 0
// skips the division and yields the target; the clamp holds the start value if the clock steps
// back.
float VersionItem::highlightAt(std::int64_t now) const {
    float p = 1;
    if (highlightDuration_ > 0)
        p = std::min(float(now - highlightStart_) * 0.001f / highlightDuration_, 1.0f);
    p = std::clamp(p, 0.0f, 1.0f);
    return highlightFrom_ + (highlightTo_ - highlightFrom_) * p;
}

float VersionItem::highlight() const {
    return highlightAt(currentTimeMillis());
}

// Blends entry by entry: 0.3 against 1 in the identity gives 0.65 at h = 0.5.
gfx::ColorMatrix VersionItem::highlightMatrix(const gfx::ColorMatrix& disabled, float h) {
    const gfx::ColorMatrix identity;
    gfx::ColorMatrix made;
    for (std::size_t i = 0; i < made.values.size(); ++i)
        made.values[i] = disabled.values[i] + (identity.values[i] - disabled.values[i]) * h;
    return made;
}

void VersionItem::tick() {
    const std::int64_t now = currentTimeMillis();
    const float h = highlightAt(now);
    // At exactly 1 the filter would change nothing, so the layer paint is removed.
    if (h != 1) {
        gfx::Paint paint;
        paint.setColorFilter(highlightMatrix(styles().value<styles::DisabledColorMatrix>(), h));
        setLayerPaint(paint);
    } else {
        clearLayerPaint();
    }
    // Uses the same time as the value above, so a tick that drew an intermediate look is followed
    // by another and the final look is reached.
    if (highlightDuration_ > 0 && float(now - highlightStart_) * 0.001f < highlightDuration_)
        requestTick();
}

void VersionItem::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    if (changes.contains(&suffix))
        label_->setText(release.version == 0 ? suffix : formatVersion(release.version) + suffix);
}

void VersionItem::onHoverChanged(UIComponent&, MouseEvent&) {
    // Colour 0 is fully transparent and takes the hover tint away.
    setProperty(backgroundColor, clickHandler_.isHovered() ? kHoverColor : gfx::Color(0));
}

void VersionItem::onClicked(UIComponent&, MouseEvent&) {
    clicked.emit(*this);
}

}  // namespace qm
