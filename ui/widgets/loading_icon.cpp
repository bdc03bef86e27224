/*
 * Builds a column with a centred caption over a centred spinner. The constructor makes the whole
 * tree once, and later calls change only the caption's text.
 */
#include "ui/widgets/loading_icon.h"

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/progress_spinner.h"
#include "ui/widgets/text_styles.h"
#include "ui/widgets/v_list_container.h"

namespace qm {

LoadingIcon::LoadingIcon() {
    // Keeps the icon from getting narrower than this under a short caption.
    setMinWidth(100);
    const auto list = boost::make_shared<VListContainer>();
    list->anchorAll(0);
    list->setSpacing(10);
    addChild(list);

    // Kept as a member, unlike the list, because setText() and label() need it later.
    label_ = boost::make_shared<Label>();
    label_->setHorizontalAlignment(kAlignCenter);
    label_->anchorBottom(0);
    label_->applyStyles(extraLargeTextStyle);
    label_->setStyle<styles::TextWeight>(0);
    list->addChild(label_);

    spinner_ = boost::make_shared<ProgressSpinner>();
    spinner_->setHorizontalAlignment(kAlignCenter);
    spinner_->anchorTop(0);
    list->addChild(spinner_);
}

LoadingIcon::~LoadingIcon() = default;

void LoadingIcon::setText(const std::wstring& text) {
    label_->setText(text);
}

}  // namespace qm
