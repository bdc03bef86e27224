// VersionItem: one selectable row of the update screen's version list: a check mark and the release's
// version with a suffix. The chosen row is drawn in full colour, the others through the disabled
// colour matrix, with a short cross-fade between the two looks; hovering lightens the row.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/release.h"
#include "sdk/src/common/util/event_slot.h"
#include "ui/core/click_handler.h"
#include "ui/core/ui_component.h"
#include "ui/gfx/color_matrix.h"

namespace qm {

class FadeContainer;
class Label;

class VersionItem : public UIComponent {
  public:
    // Seconds a change between the chosen and the unchosen look takes.
    static constexpr float kHighlightSeconds = 0.1f;
    static constexpr gfx::Color kHoverColor = 0x10FFFFFF;

    // A click anywhere on the row.
    EventSlot<VersionItem&> clicked;

    // Read directly by the update screen.
    Release release;
    std::wstring suffix;
    bool selected = false;

    VersionItem();
    ~VersionItem() override;

    // Copies the release unless it has the version already shown.
    void setRelease(const Release& release);
    // Starts the change to the chosen or unchosen look from wherever the row is now.
    void setSelected(bool selected);
    // Text after the version in the label.
    void setSuffix(const std::wstring& suffix);

    // 0 unchosen look, 1 chosen, in between while the look changes.
    float highlight() const;
    // The colour filter for a highlight value: D + (I - D) x h, D being the disabled colour matrix.
    static gfx::ColorMatrix highlightMatrix(const gfx::ColorMatrix& disabled, float h);

    const boost::shared_ptr<FadeContainer>& checkMark() const { return checkMark_; }
    const boost::shared_ptr<Label>& label() const { return label_; }

    void tick() override;
    void update(const ChangeSet& changes) override;

  private:
    void build();
    float highlightAt(std::int64_t now) const;
    void onHoverChanged(UIComponent& row, MouseEvent& event);
    void onClicked(UIComponent& row, MouseEvent& event);

    float highlightFrom_ = 0;
    float highlightTo_ = 0;
    float highlightDuration_ = 0;
    std::int64_t highlightStart_ = 0;
    ClickHandler clickHandler_;
    boost::shared_ptr<FadeContainer> checkMark_;
    boost::shared_ptr<Label> label_;
};

}  // namespace qm
