// Helpers of the scrolling tests: a driven clock and a UI with a vertical scroller (100 x 100 at the
// root's top-left) over a column of a given length.
#pragma once

#include <cstdint>

#include "sdk/src/common/util/clock.h"
#include "tests/ui/core/component_fixture.h"
#include "ui/widgets/scroller.h"

namespace qm::testing {

// Replaces the wall clock while it lives; tests move time with advance().
class DrivenClock {
  public:
    DrivenClock() {
        now_ = 1'000'000;
        setCurrentTimeMillisSource([] { return now_; });
    }
    ~DrivenClock() { setCurrentTimeMillisSource(nullptr); }
    DrivenClock(const DrivenClock&) = delete;
    DrivenClock& operator=(const DrivenClock&) = delete;

    void advance(std::int64_t millis) { now_ += millis; }

  private:
    static inline std::int64_t now_ = 0;
};

struct ScrollForm {
    DrivenClock clock;
    boost::shared_ptr<UI> ui = makeUI();
    boost::shared_ptr<Scroller> scroller = make<Scroller>(Orientation::Vertical);
    UIComponent::Ptr column = make();
    boost::shared_ptr<const int> token = boost::make_shared<const int>(0);
    bool updatePending = false;

    explicit ScrollForm(float contentLength, float viewport = 100) {
        ui->root()->setFixedSize(300, 300);
        ui->root()->addChild(scroller);
        scroller->setFixedSize(100, viewport);
        scroller->content()->setHorizontalAlignment(UIComponent::kAlignFill);
        column->setFixedSize(100, contentLength);
        scroller->content()->addChild(column);
        ui->updateRequested.connect(token, [this] { updatePending = true; });
        settle();
    }

    // Update passes until nothing is queued (what afterUpdate anchors is laid out in the next one).
    void settle() {
        updatePending = true;
        for (int i = 0; i < 20 && updatePending; ++i) {
            updatePending = false;
            ui->processPendingUpdates();
        }
    }

    // One frame after ms milliseconds, then the passes it causes.
    void frameAfter(std::int64_t ms) {
        clock.advance(ms);
        ui->frame(float(ms) * 0.001f);
        settle();
    }

    // Where the content's top lies in the scroller, as laid out.
    float offset() const { return scroller->content()->position().y; }
};

}  // namespace qm::testing
