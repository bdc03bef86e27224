// DiagScreen: the "Need help?" screen: the support address, the diagnostics report line by line in a
// scrolling list, a button that copies the whole report to the clipboard, and Done.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"

namespace qm {

class LazyLineList;
class Scroller;
class Task;
class TextButton;
class VListContainer;

class DiagScreen : public UIComponent {
  public:
    // The runtime's task queue the report is made on: one whose worker runs only while it has work.
    static constexpr std::size_t kReportQueue = 3;

    // Fired by Done with the screen.
    EventSlot<DiagScreen&> done;
    // Title, description, the copy button and the report lines.
    boost::shared_ptr<VListContainer> list;

    // The report of the services in force. Its log is read once, with the rest of the report, on one
    // of the runtime's task queues: the screen shows at once, its report once it is whole. A process
    // whose runtime has no queues makes the report at once.
    DiagScreen();
    ~DiagScreen() override;

    // The report as UTF-8, empty until it is whole. It holds the whole log, so it stays as compact
    // as the log file.
    const std::string& report() const { return *report_; }
    // Whether the report is there, shown and ready to copy.
    bool hasReport() const { return reportLines_ != nullptr; }

    // Puts the report on the clipboard once it is whole; a refusal is not shown.
    void onCopy();
    void onDone();

    const boost::shared_ptr<TextButton>& copyButton() const { return copyButton_; }
    const boost::shared_ptr<TextButton>& doneButton() const { return doneButton_; }
    const boost::shared_ptr<Scroller>& scroller() const { return scroller_; }
    const boost::shared_ptr<LazyLineList>& reportLines() const { return reportLines_; }

  private:
    void build();
    void onReportMade(Task& task);
    void showReport(std::shared_ptr<const std::string> made);

    boost::shared_ptr<TextButton> copyButton_;
    boost::shared_ptr<TextButton> doneButton_;
    boost::shared_ptr<Scroller> scroller_;
    boost::shared_ptr<LazyLineList> reportLines_;
    std::shared_ptr<const std::string> report_ = std::make_shared<const std::string>();
};

}  // namespace qm
