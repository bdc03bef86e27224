/*
 * Builds the form once, in the constructor, and from then on only reacts to events. Each row is
 * given a pointer to a location inside configuration_, so edits land in the working copy directly
 * and anyFormatOn() reads them from there. Rows report back through two signals: one recomputes
 * the primary button, the other also marks the form as changed. A click on that button runs every
 * validator and emits a copy of the configuration only if all of them pass.
 */
#include "frontend/configuration_screen.h"

#include <boost/make_shared.hpp>

#include "frontend/edge_scrollbar.h"
#include "frontend/form_validator_impl.h"
#include "frontend/format_configuration.h"
#include "frontend/style_presets.h"
#include "ui/core/key_codes.h"
#include "ui/core/key_event.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/label.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"

namespace qm {

ConfigurationScreen::ConfigurationScreen(const std::wstring& title, const std::wstring& primaryCaption,
                                         const Configuration& configuration, bool showCancel)
    : configuration_(configuration), changed_(!showCancel) {
    setProperty(backgroundColor, gfx::Color(0xff222222));

    const auto root = boost::make_shared<VListContainer>();
    root->anchorAll(0);

    const auto scroller = boost::make_shared<Scroller>(Orientation::Vertical);
    scroller->anchorAll(0);
    addEdgeScrollbar(scroller);
    scroller->content()->setHorizontalAlignment(kAlignFill);

    const auto page = boost::make_shared<VListContainer>();
    page->anchorAll(70, 65, 0, 65);
    page->setSpacing(15);

    const auto titleLabel = boost::make_shared<Label>();
    titleLabel->applyStyles(titleTextStyle());
    titleLabel->setText(title);
    titleLabel->anchorBottom(20);
    page->addChild(titleLabel);

    const auto prompt = boost::make_shared<Label>();
    prompt->anchorLeft(60);
    prompt->setText(L"Select which plugin formats to install:");
    page->addChild(prompt);

    const auto rowList = boost::make_shared<VListContainer>();
    rowList->setHorizontalAlignment(kAlignFill);
    rowList->setSpacing(15);
    rowList->setPadding(20, 60, 50, 60);
    // Taken by reference, since the row keeps the address: a copy made for each turn of the loop
    // would be gone once the turn ended.
    for (InstallLocation& location : configuration_.locations) {
        if (!location.configurable) {
            continue;
        }
        const auto row = boost::make_shared<FormatConfiguration>(&location);
        row->setHorizontalAlignment(kAlignFill);
        row->changed.then(eventToken(), this, &ConfigurationScreen::refreshPrimaryButton);
        row->edited.then(eventToken(), this, &ConfigurationScreen::onRowEdited);
        rowList->addChild(row);
        rows_.push_back(row);
        // Pushed together with the row, so validators_[i] belongs to rows_[i].
        validators_.push_back(boost::make_shared<detail::FormValidatorImpl<FormatConfiguration>>(row));
    }
    page->addChild(rowList);
    scroller->content()->addChild(page);
    root->addChild(scroller);

    const auto bar = boost::make_shared<ButtonBar>();
    bar->setHorizontalAlignment(kAlignFill);
    if (showCancel) {
        const auto cancelButton = bar->addButton(false);
        cancelButton->setText(L"Cancel");
        cancelButton->setFocusableWhenEnabled(true);
        cancelButton->clicked.then(eventToken(), this, &ConfigurationScreen::cancel);
    }
    primaryButton_ = bar->addButton(true);
    primaryButton_->setText(primaryCaption);
    primaryButton_->clicked.then(eventToken(), this, &ConfigurationScreen::apply);
    primaryButton_->setEnabled(false);
    primaryButton_->setFocusableWhenEnabled(true);
    root->addChild(bar);

    addChild(root);
    keyEvents(KeyEvent::kKeyDown, kBubblePhase).then(eventToken(), this, &ConfigurationScreen::onKeyDown);
    setTabScope(true);
    // Settles the button's state from the given configuration: with Cancel it stays disabled
    // whatever formats are on, as changed_ is still false.
    refreshPrimaryButton();
}

ConfigurationScreen::~ConfigurationScreen() = default;

void ConfigurationScreen::apply() {
    // Set even when validation then fails, but that reaches no listener of applied: the copy is
    // emitted only after every check has passed.
    configuration_.loaded = true;
    if (!validateAll()) {
        return;
    }
    applied.emit(Configuration(configuration_));
}

// The edits live in the working copy alone, so leaving needs no undo: nothing is handed on through
// applied.
void ConfigurationScreen::cancel() {
    done.emit();
}

void ConfigurationScreen::onKeyDown(KeyEvent& event) {
    if (event.key() != keys::Enter || !primaryButton_->isEnabled()) {
        return;
    }
    if (validateAll()) {
        // A focused check box or button lets go of the focus.
        focus();
    }
}

// The setter stores, invalidates and repaints only a different value.
void ConfigurationScreen::refreshPrimaryButton() {
    primaryButton_->setEnabled(anyFormatOn() && changed_);
}

void ConfigurationScreen::onRowEdited() {
    changed_ = true;
    primaryButton_->setEnabled(anyFormatOn());
}

void ConfigurationScreen::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    // Relies on the setter ignoring an unchanged value; otherwise each update could ask for the
    // next one.
    refreshPrimaryButton();
}

bool ConfigurationScreen::validateAll() {
    bool valid = true;
    for (const auto& validator : validators_) {
        // validate() stands on the left so that && cannot skip it: swapped, the first failure
        // would keep the later rows from being checked.
        valid = validator->validate() && valid;
    }
    return valid;
}

bool ConfigurationScreen::anyFormatOn() const {
    for (const InstallLocation& location : configuration_.locations) {
        // A location that is not configurable has no row, so it does not count even if enabled:
        // the user could not switch it here.
        if (location.configurable && location.enabled) {
            return true;
        }
    }
    return false;
}

}  // namespace qm
