// FormatConfiguration: one row of the configuration screen: a check box that switches one plug-in
// format on or off, and under it a grey line saying where that format is installed. It edits the
// enabled flag of one install location of the screen's working copy in place.
#pragma once

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/widgets/v_list_container.h"

namespace qm {

class TextButton;
struct InstallLocation;
struct MouseEvent;

class FormatConfiguration : public VListContainer {
  public:
    // Both fire on every toggle, changed first.
    EventSlot<> changed;
    EventSlot<> edited;

    // location: an element of the screen's working copy, which outlives the row.
    explicit FormatConfiguration(InstallLocation* location);
    ~FormatConfiguration() override;

    // The check box's clicked handler. A click made by Return on the focused box changes nothing:
    // Return belongs to the screen, which only takes the focus back.
    void toggle(UIComponent& source, MouseEvent& event);
    // The folder is shown, not edited: there is nothing to reject.
    bool validate();

    InstallLocation* location() const { return location_; }
    const boost::shared_ptr<TextButton>& checkbox() const { return checkbox_; }
    const boost::shared_ptr<VListContainer>& details() const { return details_; }

  private:
    // The check box icon and the summary line follow the enabled flag.
    void showState();

    InstallLocation* location_;
    boost::shared_ptr<TextButton> checkbox_;
    boost::shared_ptr<VListContainer> details_;
};

}  // namespace qm
