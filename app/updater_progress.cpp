/*
 * Shows a status label and, along the bottom edge, a track through which a bar sweeps from left to
 * right. The constructor builds the parts and requests the first tick; each tick places the bar by
 * the clock and requests the next, so the speed does not depend on how often ticks come.
 */
#include "app/updater_progress.h"

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/clock.h"
#include "ui/widgets/label.h"

namespace qm {

namespace {

constexpr float kCornerRadius = 2;

}  // namespace

UpdaterProgress::UpdaterProgress() : UpdaterProgress(currentTimeMillis()) {}

UpdaterProgress::UpdaterProgress(std::int64_t startTime)
    : track_(boost::make_shared<UIComponent>()),
      bar_(boost::make_shared<UIComponent>()),
      label_(boost::make_shared<Label>()),
      startTime_(startTime) {
    label_->setVerticalAlignment(kAlignFill);
    label_->setText(L"Unpacking data...");
    addChild(label_);

    track_->setHorizontalAlignment(kAlignFill);
    track_->anchorBottom(0);
    track_->setFixedHeight(kTrackHeight);
    track_->setProperty(track_->backgroundColor, kTrackColor);
    // The bar is cut off at the track's edges.
    track_->setClipContent(true);
    track_->setCornerRadius(kCornerRadius);

    bar_->setVerticalAlignment(kAlignFill);
    bar_->setFixedWidth(kBarWidth);
    bar_->setCornerRadius(kCornerRadius);
    bar_->setProperty(bar_->backgroundColor, kBarColor);
    track_->addChild(bar_);
    addChild(track_);

    requestTick();
}

UpdaterProgress::~UpdaterProgress() = default;

void UpdaterProgress::tick() {
    const std::int64_t elapsed = (currentTimeMillis() - startTime_) % kSweepPeriodMs;
    const float span = track_->size().width + bar_->size().width;
    // With a track of 200 and a bar of 50 the span is 250: the bar starts at -50, stands at 75
    // halfway through the period and nears 200 at its end, so it enters and leaves fully hidden.
    bar_->anchorLeft(float(elapsed) / float(kSweepPeriodMs) * span - bar_->size().width);
    requestTick();
}

}  // namespace qm
