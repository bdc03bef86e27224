/*
 * Builds the progress window's UI tree: a root with fixed size, colours and text style, holding
 * the caller's progress component as its child.
 */
#include "app/updater_progress_ui.h"

#include <boost/make_shared.hpp>

#include "app/updater_progress.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/widgets/text_styles.h"

namespace qm {

boost::shared_ptr<UI> makeUpdaterProgressUI(const boost::shared_ptr<UpdaterProgress>& progress) {
    using Look = UpdaterProgressLook;
    const auto ui = boost::make_shared<UI>();
    const boost::shared_ptr<UIRoot>& root = ui->root();
    root->setFixedSize(Look::kWidth, Look::kHeight);
    root->setProperty(root->backgroundColor, Look::kBackground);
    root->setCornerRadius(Look::kCornerRadius);
    root->applyStyles(mediumTextStyle);
    root->setStyle<styles::TextColor>(Look::kText);
    root->setProperty(root->borderColor, Look::kBorder);
    // With a margin of 10, the 400 x 65 root leaves 380 x 45 for the component.
    progress->anchorAll(Look::kMargin);
    root->addChild(progress);
    return ui;
}

}  // namespace qm
