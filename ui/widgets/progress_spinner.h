// ProgressSpinner: the busy indicator, a ring of eleven dots turning in three dimensions; it animates
// at the frame rate while it is shown and asks for no frames while it is not.
#pragma once

#include <cstdint>
#include <functional>

#include <boost/shared_ptr.hpp>

#include "ui/core/ui_component.h"

namespace qm {

class ProgressSpinner : public UIComponent {
  public:
    // Nanoseconds of a steady clock.
    using Clock = std::function<std::int64_t()>;

    ProgressSpinner();
    ~ProgressSpinner() override;

    // Replaces the steady clock the turn is read from (tests, pictures); an empty one restores it.
    void setClock(Clock clock);

    void draw(gfx::Canvas& canvas) override;
    void tick() override;
    void update(const ChangeSet& changes) override;

  private:
    // A tick only while the spinner can be seen.
    void requestTickWhenShown();

    Clock clock_;
    boost::shared_ptr<const int> handlerToken_;
};

}  // namespace qm
