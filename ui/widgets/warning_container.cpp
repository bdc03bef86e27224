/*
 * Sets up the warning's look and its single label once, in the constructor; after that setText
 * alone drives the label's words and the open or closed state.
 */
#include "ui/widgets/warning_container.h"

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_styles.h"

namespace qm {

WarningContainer::WarningContainer() {
    applyStyles(extraLargeTextStyle);
    setStyle<styles::TextWeight>(0);
    setProperty(backgroundColor, styles().value<styles::AlertColor>());
    setPadding(10, 20, 10, 20);
    setExpanded(false, true);
    setVisibility(kCollapsed);
    label_ = boost::make_shared<Label>();
    label_->setTextAlignment(Label::kAlignTextStart);
    label_->setWrapMode(Label::kWrapWord);
    label_->setHorizontalAlignment(kAlignFill);
    addChild(label_);
}

WarningContainer::~WarningContainer() {
    label_.reset();
}

void WarningContainer::setText(const std::wstring& text) {
    if (!text.empty()) {
        label_->setText(text);
    }
    // Comes after the label's text is set, so the container opens with the new words already in
    // place.
    setExpanded(!text.empty(), false);
}

}  // namespace qm
