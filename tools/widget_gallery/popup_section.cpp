/*
 * Composes a page of fixed size in two layers: makeScreen() is the ordinary content, and
 * makeDialog() the pop-up that PopupHost puts over it with a backdrop. Both are plain component
 * trees, and their texts come from text(), which makes each label fill its parent's width and wrap
 * there. Nothing here waits for an animation, because the section has to look finished in a single
 * rendering.
 */
#include "tools/widget_gallery/popup_section.h"

#include <string>

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/widgets/expand_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/popup_host.h"
#include "ui/widgets/primary_button_style.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_styles.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/warning_container.h"

namespace qm::gallery {
namespace {

// Filling the width and wrapping belong together: the parent decides where lines break, so the
// same helper serves the wide screen and the 300-wide dialog. The preset goes on before the
// colour, so that the colour given here has the last word.
boost::shared_ptr<Label> text(const std::wstring& words, const StyleCollection& preset, gfx::Color color) {
    auto label = boost::make_shared<Label>();
    label->applyStyles(preset);
    label->setStyle<styles::TextColor>(color);
    label->setText(words);
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    label->setHorizontalAlignment(UIComponent::kAlignFill);
    return label;
}

// What the dialog covers: a warning above a list of rows and a details panel caught half-open.
UIComponent::Ptr makeScreen() {
    auto screen = boost::make_shared<VListContainer>();
    screen->anchorAll(0);
    screen->setSpacing(8);
    screen->setPadding(12);

    auto warning = boost::make_shared<WarningContainer>();
    warning->setHorizontalAlignment(UIComponent::kAlignFill);
    warning->setText(L"The plug-in folder is not writable. Some products cannot be installed.");
    // Opened at once for the same reason as the details panel below.
    warning->setExpanded(true, true);
    screen->addChild(warning);

    for (int row = 0; row < 3; ++row) {
        auto line = boost::make_shared<UIComponent>();
        line->setFixedHeight(34);
        line->backgroundColor = 0xFF30363C;
        line->setHorizontalAlignment(UIComponent::kAlignFill);
        line->setPadding(8, 12, 8, 12);
        line->addChild(text(L"Product " + std::to_wstring(row + 1), bodyTextStyle, 0xFFE8E8E8));
        screen->addChild(line);
    }

    auto details = boost::make_shared<ExpandContainer>();
    details->setHorizontalAlignment(UIComponent::kAlignFill);
    details->backgroundColor = 0xFF24506E;
    details->setPadding(8, 12, 8, 12);
    details->addChild(
        text(L"Details: an expanding panel, open at the size of its content.", bodyTextStyle, 0xFFE8E8E8));
    // Open from the start: a page is rendered without frames, so no tick would open it.
    details->setExpanded(true, true);
    screen->addChild(details);
    return screen;
}

UIComponent::Ptr makeDialog() {
    auto dialog = boost::make_shared<VListContainer>();
    // Only the width is fixed. It gives the messages a line length to wrap at, and the height
    // follows from the content.
    dialog->setFixedWidth(300);
    dialog->setSpacing(10);
    dialog->setPadding(16);
    dialog->setCornerRadius(6);
    dialog->setBackgroundColor<styles::PanelBackgroundColor>();
    dialog->setHorizontalAlignment(UIComponent::kAlignCenter);
    dialog->setVerticalAlignment(UIComponent::kAlignCenter);
    dialog->addChild(text(L"Installation failed", largeTextStyle, 0xFFFFFFFF));
    dialog->addChild(
        text(L"The package of \"Reed Synth\" could not be downloaded. Check the connection "
             L"and try again.",
             bodyTextStyle, 0xFFD0D0D0));
    auto button = boost::make_shared<TextButton>();
    button->applyStyles(primaryButtonStyle);
    // With no fixed width, the button is as wide as its text plus this padding.
    button->setPadding(0, 20, 0, 20);
    button->setFixedHeight(36);
    button->setText(L"OK");
    button->setHorizontalAlignment(UIComponent::kAlignEnd);
    dialog->addChild(button);
    return dialog;
}

}  // namespace

UIComponent::Ptr makePopupSection() {
    auto page = boost::make_shared<UIComponent>();
    page->setFixedSize(kPopupSectionWidth, kPopupSectionHeight);
    page->backgroundColor = 0xFF202428;
    page->addChild(makeScreen());
    // The screen is added first, so the pop-up lies over it. Alpha 0x80 in the backdrop lets the
    // screen show through at about half strength.
    PopupHost::show(page, makeDialog(), PopupHost::ShowImmediately, 0x80000000);
    return page;
}

}  // namespace qm::gallery
