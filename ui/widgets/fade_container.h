// FadeContainer: fades its whole subtree between two opacities through the component's layer paint,
// and can collapse or remove itself when a fade ends. Time comes from currentTimeMillis.
#pragma once

#include <cstdint>

#include "ui/core/ui_component.h"

namespace qm {

class FadeContainer : public UIComponent {
  public:
    // Starts invisible and fades in to opacity 1 over `duration`, counted from construction.
    FadeContainer();

    void tick() override;

    // Starts a fade from the current opacity to target (0..1); the same target again restarts
    // nothing. With immediately, the running fade jumps to its end at once.
    void setOpacity(float target, bool immediately);
    // Fades to 0 and then removes the container from its parent.
    void fadeOutAndRemove();
    // Jumps to the end of the running fade and runs its end actions.
    void finish();

    // The opacity at this moment, computed from the running fade and the clock.
    float opacity() const;

    float duration() const { return duration_; }
    // Applies to fades started later.
    void setDuration(float seconds);
    float delay() const { return delay_; }
    void setDelay(float seconds) { delay_ = seconds; }
    float toOpacity() const { return toOpacity_; }
    bool removeWhenDone() const { return removeWhenDone_; }
    void setRemoveWhenDone(bool remove) { removeWhenDone_ = remove; }
    // Collapses the container once, at the end of the next fade.
    bool hideWhenDone() const { return hideWhenDone_; }
    void setHideWhenDone(bool hide) { hideWhenDone_ = hide; }

  private:
    float opacityAt(std::int64_t now) const;
    void jumpToEnd(std::int64_t now);

    float duration_ = 0.05f;
    float delay_ = 0;
    float fromOpacity_ = 0;
    float toOpacity_ = 1;
    float fadeLength_ = 0.05f;
    std::int64_t startTime_ = 0;
    bool removeWhenDone_ = false;
    bool hideWhenDone_ = false;
};

}  // namespace qm
