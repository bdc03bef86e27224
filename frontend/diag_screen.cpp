/*
 * Lays out the help screen at once and fills in the report when it is ready. The constructor
 * collects the inputs itself, then posts a task to a worker queue that turns them and the log into
 * text; without a queue it does that work on the spot. Both paths meet in showReport(), which
 * stores the text and appends its lines under the widgets build() made. Until then hasReport() is
 * false and onCopy() does nothing.
 */
#include "frontend/diag_screen.h"

#include <boost/make_shared.hpp>

#include "frontend/diagnostics_report_task.h"
#include "frontend/edge_scrollbar.h"
#include "frontend/report_line_rows.h"
#include "frontend/style_presets.h"
#include "sdk/src/common/util/global_task_queues.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/support_email_address.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/clipboard.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/label.h"
#include "ui/widgets/lazy_line_list.h"
#include "ui/widgets/primary_button_style.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"

namespace qm {

namespace {

constexpr gfx::Color kScreenBackground = 0xFF222222;

}  // namespace

DiagScreen::DiagScreen() {
    // Comes first because both paths below need its widgets: copyButton_ is switched off, and
    // showReport() appends to list.
    build();
    // Gathered here, where the services live; the log is left to the report's maker.
    DiagnosticsReportInputs inputs = currentDiagnosticsReportInputs();
    TaskQueue* const queue = globalTaskQueue(kReportQueue);
    if (!queue) {
        // On this path the copy button is never disabled, since the report is whole before the
        // constructor returns.
        showReport(std::make_shared<const std::string>(diagnosticsReport(inputs, &appendLogFileToReport)));
        return;
    }
    // Nothing to copy until the report is whole.
    copyButton_->setEnabled(false);
    const auto task = boost::make_shared<DiagnosticsReportTask>(std::move(inputs), &appendLogFileToReport);
    // The screen's token: a screen closed before the report is made never hears of it.
    task->finished.then(eventToken(), this, &DiagScreen::onReportMade);
    // Posted only after finished is connected, or a quick task could end with nobody listening.
    queue->post(task);
}

DiagScreen::~DiagScreen() = default;

void DiagScreen::build() {
    setProperty(backgroundColor, kScreenBackground);

    const auto root = boost::make_shared<VListContainer>();
    root->anchorAll(0);

    scroller_ = boost::make_shared<Scroller>(Orientation::Vertical);
    scroller_->anchorAll(0);
    scroller_->content()->setHorizontalAlignment(kAlignFill);

    const auto inner = boost::make_shared<VListContainer>();
    inner->setHorizontalAlignment(kAlignFill);

    const auto title = boost::make_shared<Label>();
    title->applyStyles(titleTextStyle());
    title->setText(L"Need help?");
    title->setPadding(70, 65, 20, 65);
    inner->addChild(title);

    const auto description = boost::make_shared<Label>();
    description->setHorizontalAlignment(kAlignFill);
    description->setPadding(20, 65, 10, 65);
    description->setTextAlignment(Label::kAlignTextStart);
    description->setWrapMode(Label::kWrapWord);
    description->setText(L"Please contact " + std::wstring(supportEmailAddress()) +
                         L".\nTo help diagnose your problem, we've gathered some information below that you "
                         L"can paste in your email.");
    inner->addChild(description);

    copyButton_ = boost::make_shared<TextButton>();
    copyButton_->applyStyles(primaryButtonStyle);
    copyButton_->anchorAll(20, 65, 20, 65);
    copyButton_->setHorizontalAlignment(kAlignStart);
    copyButton_->setVerticalAlignment(kAlignStart);
    copyButton_->setPaddingLeft(20);
    copyButton_->setPaddingRight(20);
    copyButton_->setFixedHeight(36);
    copyButton_->setText(L"Copy info to clipboard.");
    copyButton_->clicked.then(eventToken(), this, &DiagScreen::onCopy);
    inner->addChild(copyButton_);

    // Kept as a member because the copy button is its last child only for now: showReport() adds
    // the report's lines below it.
    list = inner;
    scroller_->content()->addChild(list);

    addEdgeScrollbar(scroller_);

    root->addChild(scroller_);

    const auto bar = boost::make_shared<ButtonBar>();
    bar->setHorizontalAlignment(kAlignFill);
    doneButton_ = bar->addButton(true);
    doneButton_->setText(L"Done");
    doneButton_->clicked.then(eventToken(), this, &DiagScreen::onDone);
    root->addChild(bar);

    addChild(root);
}

void DiagScreen::onReportMade(Task& task) {
    // After a failure the copy button stays disabled and the list still ends at that button; the
    // reason goes to the log alone.
    if (task.state() != TaskState::Done) {
        logWarning(L"The diagnostics report could not be made: " + task.error().describe());
        return;
    }
    copyButton_->setEnabled(true);
    // The cast holds because the constructor connects this handler to a DiagnosticsReportTask and
    // to nothing else.
    showReport(static_cast<DiagnosticsReportTask&>(task).report());
}

// Meant to run once: it appends to list without removing anything, so a second call would show
// another report below the first. Setting reportLines_ is what turns hasReport() true, hence
// report_ is replaced before it.
void DiagScreen::showReport(std::shared_ptr<const std::string> made) {
    report_ = std::move(made);

    const auto spacer = boost::make_shared<UIComponent>();
    spacer->setFixedHeight(10);
    list->addChild(spacer);
    reportLines_ = boost::make_shared<LazyLineList>(std::make_unique<ReportLineRows>(report_));
    reportLines_->setHorizontalAlignment(kAlignFill);
    list->addChild(reportLines_);
    const auto end = boost::make_shared<UIComponent>();
    end->setFixedHeight(70);
    list->addChild(end);
}

void DiagScreen::onCopy() {
    // report_ starts as an empty string, not as null, so without this test an early call would put
    // empty text on the clipboard.
    if (!hasReport())
        return;
    (void)setClipboardText(utf8ToWide(*report_));
}

void DiagScreen::onDone() {
    done.emit(*this);
}

}  // namespace qm
