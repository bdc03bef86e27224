// DiagScreen: the "Need help?" screen: the support address, the diagnostics report line by line in a
// scrolling list, a button that copies the whole report to the clipboard, and Done.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "frontend/diagnostics_report.h"
#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"

namespace qm {

class Scroller;
class TextButton;
class VListContainer;

class DiagScreen : public UIComponent {
  public:
    // Fired by Done with the screen.
    EventSlot<DiagScreen&> done;
    // Title, description, the copy button and the report lines.
    boost::shared_ptr<VListContainer> list;
    // Built once, by the constructor.
    std::wstring report;

    // The report of the services in force.
    DiagScreen();
    // The report of these inputs.
    explicit DiagScreen(const DiagnosticsReportInputs& inputs);
    ~DiagScreen() override;

    // Appends the report to `report` and shows it below the copy button.
    void buildReport();
    void buildReport(const DiagnosticsReportInputs& inputs);
    // Puts the report on the clipboard; a refusal is not shown.
    void onCopy();
    void onDone();

    const boost::shared_ptr<TextButton>& copyButton() const { return copyButton_; }
    const boost::shared_ptr<TextButton>& doneButton() const { return doneButton_; }
    const boost::shared_ptr<Scroller>& scroller() const { return scroller_; }

  private:
    void build();

    boost::shared_ptr<TextButton> copyButton_;
    boost::shared_ptr<TextButton> doneButton_;
    boost::shared_ptr<Scroller> scroller_;
};

}  // namespace qm
