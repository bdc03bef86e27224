/*
 * Builds the row once in the constructor and from then on keeps it in step with the enabled flag
 * of its install location. A click on the box reaches toggle, which flips the flag in place, lets
 * showState refresh the row and only then emits the two events, so a listener finds flag and row
 * in agreement. The location is held as a bare pointer and read during construction, so it must
 * not be null.
 */
#include "frontend/format_configuration.h"

#include <boost/make_shared.hpp>

#include "engine/install_location.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/color_theme.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_styles.h"

namespace qm {
namespace {

constexpr const wchar_t* kCheckedIcon = L"icons/checkbox_checked.vec";
constexpr const wchar_t* kUncheckedIcon = L"icons/checkbox_unchecked.vec";
// The pointer source of a click that TextButton makes from Return.
constexpr std::int32_t kKeyboardPointerSource = 2;

}  // namespace

FormatConfiguration::FormatConfiguration(InstallLocation* location) : location_(location) {
    checkbox_ = boost::make_shared<TextButton>();
    checkbox_->setHorizontalAlignment(kAlignFill);
    checkbox_->setText(location_->displayName);
    checkbox_->applyStyles(largeTextStyle);
    checkbox_->setStyle<TextButton::IconScale>(1.25f);
    checkbox_->setIconSize(50, -1);
    checkbox_->setIconOffset({0, 2});
    // Tab reaches the box; the screen keeps Tab inside itself.
    checkbox_->setFocusableWhenEnabled(true);
    checkbox_->clicked.then(eventToken(), this, &FormatConfiguration::toggle);
    addChild(checkbox_);

    details_ = boost::make_shared<VListContainer>();
    details_->anchorLeftRight(54, 0);
    details_->setSpacing(5);
    const auto summary = boost::make_shared<Label>();
    summary->setHorizontalAlignment(kAlignFill);
    summary->setWrapMode(Label::kWrapWord);
    // Written once: the row never changes the folder.
    summary->setText(location_->displayName + L" plugins are installed in " +
                     escapeMarkup(utf8ToWide(location_->folder.string())));
    summary->setStyle<styles::TextColor>(themeColors().unimportant_text);
    details_->addChild(summary);
    addChild(details_);

    // Comes last because it dereferences both the check box and the details list; it gives the row
    // its first icon and visibility from the flag as passed in.
    showState();
}

FormatConfiguration::~FormatConfiguration() = default;

void FormatConfiguration::toggle(UIComponent&, MouseEvent& event) {
    if (event.pointerSource() == kKeyboardPointerSource) {
        return;
    }
    // The flag flips before showState, which reads it: a row that was on gets the unchecked icon
    // and a collapsed summary.
    location_->enabled = !location_->enabled;
    showState();
    changed.emit();
    edited.emit();
}

bool FormatConfiguration::validate() {
    return true;
}

void FormatConfiguration::showState() {
    checkbox_->setIcon(location_->enabled ? kCheckedIcon : kUncheckedIcon);
    details_->setVisibility(location_->enabled ? kVisible : kCollapsed);
}

}  // namespace qm
