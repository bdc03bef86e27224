#include "frontend/action_bar.h"

#include "frontend/action_bar_row.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/label_markup.h"

namespace qm {

ActionBar::ActionBar() {
    setHorizontalAlignment(kAlignFill);
    cancel_ = addButton(false);
    cancel_->setText(L"Cancel");
    cancel_->setVisible(false, true);
    action_ = addButton(true);
    action_->setText(L"Install");
    action_->setVisible(false, true);
}

ActionBar::~ActionBar() = default;

void ActionBar::apply(const ActionBarRow& row) {
    setVisible(row.barShown, true);
    action_->setVisible(row.actionShown, true);
    if (row.actionCaption)
        action_->setText(*row.actionCaption);
    if (row.actionEnabled)
        action_->setEnabled(*row.actionEnabled);
    cancel_->setVisible(row.cancelShown, true);
    if (row.text)
        setText(*row.text);
}

void ActionBar::showStatus(const std::wstring& status) {
    if (!status.empty())
        setText(escapeMarkup(oneLineText(status)));
    setBusy(!status.empty());
}

void ActionBar::showFinished(const std::wstring& message, const std::wstring& dismissCaption) {
    action_->setText(dismissCaption);
    action_->setEnabled(true);
    action_->setVisible(true, true);
    cancel_->setVisible(false, true);
    // The closing line names products: it is shown as written.
    setText(escapeMarkup(oneLineText(message)));
    setVisible(true, true);
}

}  // namespace qm
