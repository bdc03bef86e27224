// PluginItem: the tile of one product in the main list. It shows the name, the tag line, a "FREE"
// badge for free products, a check mark while selected and an up arrow while the product does not
// fit the installed engine; its tool tip tells the installed version. The tile never changes the
// selection itself: a click on a selectable tile only raises toggleRequested.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/click_handler.h"
#include "ui/core/ui_component.h"

namespace qm {

class FadeContainer;
class HListContainer;
class Label;
class Plugin;
class ToolTip;

class PluginItem : public UIComponent {
  public:
    // The icon column at the tile's left.
    static constexpr float kIconColumnWidth = 40;

    // Raised with the tile when a selectable tile is clicked.
    EventSlot<PluginItem&> toggleRequested;

    explicit PluginItem(boost::shared_ptr<Plugin> plugin);
    ~PluginItem() override;

    // The four properties the main screen sets per mode; each change refreshes the tile at the next
    // update pass.
    bool selected() const { return selected_; }
    void setSelected(bool selected) { setProperty(selected_, selected); }
    bool selectable() const { return selectable_; }
    void setSelectable(bool selectable) { setProperty(selectable_, selectable); }
    // 1 full colour, 0 the disabled look, in between a blend, below 0 darker than disabled.
    float selectedColorLevel() const { return selectedColorLevel_; }
    void setSelectedColorLevel(float level) { setProperty(selectedColorLevel_, level); }
    float unselectedColorLevel() const { return unselectedColorLevel_; }
    void setUnselectedColorLevel(float level) { setProperty(unselectedColorLevel_, level); }

    const boost::shared_ptr<Plugin>& plugin() const { return plugin_; }
    // The bundle holds "<id>_menu.png": the main screen puts the tile among the premium products.
    bool isPremium() const { return isPremium_; }
    // The product is a content bank.
    bool isBank() const { return isBank_; }

    // Brings cursor, hover highlight, colour-level target, marks, badge and tip in line with the
    // properties and the product.
    void refreshStatus();
    // The colour level at this moment, from the running animation and the clock.
    float colorLevel() const;

    // Cuts the name and the tag line to the tile's width whenever that changes.
    void update(const ChangeSet& changes) override;
    // Applies the colour level to the content row as one colour-matrix layer paint.
    void tick() override;

    const boost::shared_ptr<HListContainer>& contentRow() const { return contentRow_; }
    const boost::shared_ptr<FadeContainer>& selectedMark() const { return selectedMark_; }
    const boost::shared_ptr<FadeContainer>& updateMark() const { return updateMark_; }
    // Empty for a product that is not free.
    const boost::shared_ptr<FadeContainer>& freeBadge() const { return freeBadge_; }
    const boost::shared_ptr<Label>& nameLabel() const { return nameLabel_; }
    const boost::shared_ptr<Label>& tagLineLabel() const { return tagLineLabel_; }
    const boost::shared_ptr<ToolTip>& toolTip() const { return toolTip_; }
    const ClickHandler& clickHandler() const { return clickHandler_; }

  private:
    void build();
    boost::shared_ptr<FadeContainer> makeFreeBadge();
    void onClicked();
    // The status line: the installed version, or that the product is not installed.
    std::wstring statusText() const;
    // The status, after the whole name and tag line when the tile shows either cut.
    void refreshToolTip();
    void fitTextsToWidth();
    float levelAt(std::int64_t now) const;

    bool selected_ = false;
    bool selectable_ = false;
    float selectedColorLevel_ = 1.0f;
    float unselectedColorLevel_ = 0.0f;
    boost::shared_ptr<Plugin> plugin_;
    boost::shared_ptr<HListContainer> contentRow_;
    // The colour-level animation: from levelFrom_ to levelTo_ over levelDuration_ seconds from
    // levelStart_ (wall-clock milliseconds); a duration of 0 rests at the target.
    float levelFrom_ = 0;
    float levelTo_ = 0;
    float levelDuration_ = 0;
    std::int64_t levelStart_ = 0;
    boost::shared_ptr<FadeContainer> selectedMark_;
    boost::shared_ptr<FadeContainer> updateMark_;
    boost::shared_ptr<FadeContainer> freeBadge_;
    boost::shared_ptr<Label> nameLabel_;
    boost::shared_ptr<Label> tagLineLabel_;
    ClickHandler clickHandler_;
    boost::shared_ptr<ToolTip> toolTip_;
    bool isPremium_ = false;
    bool isBank_ = false;
    // The room the "FREE" badge takes after the name.
    float badgeWidth_ = 0;
};

}  // namespace qm
