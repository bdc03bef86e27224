/*
 * Lays out a page with a heading and a long text loaded from a resource, above a bar with one
 * button. The constructor builds the whole tree, and a click on the button reaches accept, which
 * passes it on as the accepted event.
 */
#include "frontend/eula_screen.h"

#include <boost/make_shared.hpp>

#include "frontend/edge_scrollbar.h"
#include "frontend/style_presets.h"
#include "sdk/src/common/util/resource.h"
#include "sdk/src/common/util/utf.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/label.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"

namespace qm {

EulaScreen::EulaScreen() {
    setProperty(backgroundColor, gfx::Color(0xff222222));

    const auto root = boost::make_shared<VListContainer>();
    root->anchorAll(0);

    const auto scroller = boost::make_shared<Scroller>(Orientation::Vertical);
    scroller->anchorAll(0);
    // The content takes the scroller's width, which gives the agreement a width to wrap at.
    scroller->content()->setHorizontalAlignment(kAlignFill);

    const auto text = boost::make_shared<VListContainer>();
    text->setHorizontalAlignment(kAlignFill);
    const auto title = boost::make_shared<Label>();
    title->applyStyles(titleTextStyle());
    title->setText(L"The boring (but important) bits");
    title->setPadding(70, 65, 20, 65);
    text->addChild(title);
    const auto agreement = boost::make_shared<Label>();
    agreement->setHorizontalAlignment(kAlignFill);
    agreement->setPadding(20, 65, 70, 65);
    agreement->setTextAlignment(Label::kAlignTextStart);
    agreement->setWrapMode(Label::kWrapWord);
    // A missing or empty resource leaves the label empty; the screen shows as usual.
    agreement->setText(utf8ToWide(Resource::load(L"EULA.txt")->data));
    text->addChild(agreement);
    scroller->content()->addChild(text);

    addEdgeScrollbar(scroller);
    root->addChild(scroller);

    // The bar is a sibling of the scroller, not part of its content, so "Accept" does not scroll
    // away with the text.
    const auto bar = boost::make_shared<ButtonBar>();
    bar->setHorizontalAlignment(kAlignFill);
    const auto acceptButton = bar->addButton(true);
    acceptButton->setText(L"Accept");
    acceptButton->setFocusableWhenEnabled(true);
    acceptButton->clicked.then(eventToken(), this, &EulaScreen::accept);
    root->addChild(bar);

    addChild(root);
}

EulaScreen::~EulaScreen() = default;

// Emits the event and does nothing else: storing the consent and leaving the screen are up to
// whoever listens.
void EulaScreen::accept() {
    accepted.emit(*this);
}

}  // namespace qm
