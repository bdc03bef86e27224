// ButtonBar: the bar at the foot of a screen: a spinner shown while the screen is busy, a status text
// that takes the free width, and the screen's buttons at the right end.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "ui/widgets/h_list_container.h"

namespace qm {

class Label;
class ProgressSpinner;
class TextButton;

class ButtonBar : public HListContainer {
  public:
    ButtonBar();
    ~ButtonBar() override;

    void setText(const std::wstring& text);
    // Shows the spinner; a property setter.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    // A new button appended to the bar, in the screens' primary style when asked; the caller gives it
    // its caption and click handler.
    boost::shared_ptr<TextButton> addButton(bool primary);

    const boost::shared_ptr<Label>& statusLabel() const { return statusLabel_; }
    const boost::shared_ptr<ProgressSpinner>& spinner() const { return spinner_; }

    void update(const ChangeSet& changes) override;

  private:
    bool busy_ = false;
    boost::shared_ptr<Label> statusLabel_;
    boost::shared_ptr<ProgressSpinner> spinner_;
};

}  // namespace qm
