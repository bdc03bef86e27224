/*
 * Puts a spinner, a status label and the added buttons in one row, in the order they become
 * children. setBusy() just records the flag through setProperty; the spinner's visibility and the
 * left padding follow in update(), once busy_ is in the change set.
 */
#include "ui/widgets/button_bar.h"

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/primary_button_style.h"
#include "ui/widgets/progress_spinner.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_styles.h"

namespace qm {

namespace {

constexpr float kHeight = 56;
constexpr float kButtonHeight = 36;
constexpr float kEdgePadding = 40;
constexpr float kBusyEdgePadding = 20;

}  // namespace

ButtonBar::ButtonBar() {
    setProperty(backgroundColor, gfx::Color(0x80000000));
    setPadding(0, kEdgePadding, 0, kEdgePadding);
    setSpacing(20);
    applyStyles(extraLargeTextStyle);
    setStyle<styles::TextWeight>(0);
    setFixedHeight(kHeight);

    spinner_ = boost::make_shared<ProgressSpinner>();
    spinner_->setHorizontalAlignment(kAlignStart);
    spinner_->setVerticalAlignment(kAlignCenter);
    spinner_->setFixedSize(32, 32);
    addChild(spinner_);

    statusLabel_ = boost::make_shared<Label>();
    statusLabel_->setHorizontalAlignment(kAlignFill);
    statusLabel_->setVerticalAlignment(kAlignCenter);
    addChild(statusLabel_);
}

ButtonBar::~ButtonBar() = default;

void ButtonBar::setText(const std::wstring& text) {
    statusLabel_->setText(text);
}

void ButtonBar::setBusy(bool busy) {
    setProperty(busy_, busy);
}

boost::shared_ptr<TextButton> ButtonBar::addButton(bool primary) {
    auto button = boost::make_shared<TextButton>();
    button->setVerticalAlignment(kAlignCenter);
    button->setPaddingLeft(20);
    button->setPaddingRight(20);
    // Centred in the 56 high bar, a 36 high button has 10 units free above and below.
    button->setFixedHeight(kButtonHeight);
    if (primary) {
        button->applyStyles(primaryButtonStyle);
    }
    addChild(button);
    return button;
}

void ButtonBar::update(const ChangeSet& changes) {
    HListContainer::update(changes);
    // The address of busy_ is the change key that setBusy() raises. While busy the left padding
    // drops from 40 to 20, so the spinner starts nearer the edge; the right padding stays at 40.
    if (changes.contains(&busy_)) {
        spinner_->setVisibility(busy_ ? kVisible : kCollapsed);
        setPaddingLeft(busy_ ? kBusyEdgePadding : kEdgePadding);
    }
}

}  // namespace qm
