// UpdaterProgress: the content of the self-updater's progress window: a status line above a thin
// track in which a green bar sweeps from left to right for as long as the window lives. It shows
// activity, not a fraction.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "ui/core/ui_component.h"

namespace qm {

class Label;

class UpdaterProgress : public UIComponent {
  public:
    static constexpr std::int64_t kSweepPeriodMs = 2000;
    static constexpr float kTrackHeight = 20;
    static constexpr float kBarWidth = 150;
    static constexpr gfx::Color kTrackColor = 0xFFE0E0E0;
    static constexpr gfx::Color kBarColor = 0xFF4CBF4A;

    // The sweep's phase origin is now.
    UpdaterProgress();
    // The sweep's phase origin is startTime (currentTimeMillis).
    explicit UpdaterProgress(std::int64_t startTime);
    ~UpdaterProgress() override;

    // Places the bar for the current time and asks for the next tick.
    void tick() override;

    const UIComponent::Ptr& track() const { return track_; }
    const UIComponent::Ptr& bar() const { return bar_; }
    // The status text; the updater sets it.
    const boost::shared_ptr<Label>& label() const { return label_; }
    std::int64_t startTime() const { return startTime_; }

  private:
    UIComponent::Ptr track_;
    UIComponent::Ptr bar_;
    boost::shared_ptr<Label> label_;
    std::int64_t startTime_ = 0;
};

}  // namespace qm
