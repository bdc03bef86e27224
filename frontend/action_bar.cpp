#include "frontend/action_bar.h"

#include "frontend/action_bar_row.h"
#include "ui/widgets/label.h"
#include "ui/widgets/label_markup.h"
#include "ui/widgets/text_button.h"

namespace qm {

ActionBar::ActionBar() {
    setHorizontalAlignment(kAlignFill);
    cancel_ = addButton(false);
    cancel_->setText(L"Cancel");
    cancel_->setVisible(false, true);
    action_ = addButton(true);
    action_->setText(L"Install");
    action_->setVisible(false, true);
    // The text takes the width the buttons leave and never asks for more: a long text must not
    // widen the bar, and with it the product list above.
    statusLabel()->setTextAlignment(Label::kAlignTextStart);
    statusLabel()->setWrapMode(Label::kWrapEllipsis);
    statusLabel()->resized.then(eventToken(), this, &ActionBar::fitClosingLine);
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
        showLine(*row.text);
}

void ActionBar::showLine(const std::wstring& text) {
    closing_.reset();
    statusLabel()->setWrapMode(Label::kWrapEllipsis);
    setText(text);
}

void ActionBar::showStatus(const std::wstring& status) {
    if (!status.empty())
        showLine(escapeMarkup(oneLineText(status)));
    setBusy(!status.empty());
}

void ActionBar::showFinished(const ClosingLine& message, const std::wstring& dismissCaption) {
    action_->setText(dismissCaption);
    action_->setEnabled(true);
    action_->setVisible(true, true);
    cancel_->setVisible(false, true);
    closing_ = message;
    fittedWidth_ = -1;
    statusLabel()->setWrapMode(Label::kWrapWord);
    fitClosingLine();
    setVisible(true, true);
}

void ActionBar::showFinished(const std::wstring& message, const std::wstring& dismissCaption) {
    showFinished(ClosingLine(message), dismissCaption);
}

void ActionBar::fitClosingLine() {
    if (!closing_)
        return;
    Label& label = *statusLabel();
    const float available = label.size().width - label.padding().left - label.padding().right;
    // A change of height alone (one line to two) breaks no line anew.
    if (available == fittedWidth_)
        return;
    fittedWidth_ = available;
    wrap_.setFont(label.font());
    // The closing line names products: it is shown as written.
    setText(escapeMarkup(oneLineText(closing_->fitted(wrap_, available))));
}

}  // namespace qm
