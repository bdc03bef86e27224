/*
 * Builds an error panel in its constructor and keeps its height within the host's. The content is
 * a column of two parts: a scroller with title, message, foldable details and hint, and below it a
 * row with the copy link and perhaps "Ok". Attaching the panel starts watchHost, which listens to
 * the host's size and calls fitInto; fitInto limits the scroller's height so that the row below
 * keeps its place. Detaching drops the token those host handlers were connected with.
 */
#include "frontend/error_dialog.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "frontend/edge_scrollbar.h"
#include "frontend/style_presets.h"
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/resource.h"
#include "sdk/src/common/util/support_email_address.h"
#include "ui/core/clipboard.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/expand_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/primary_button_style.h"
#include "ui/widgets/scrollbar.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_styles.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/vector_drawing.h"

namespace qm {
namespace {

constexpr std::int32_t kStart = 0;
constexpr std::int32_t kCenter = 1;
constexpr std::int32_t kEnd = 2;
constexpr std::int32_t kFill = 3;

boost::shared_ptr<TextButton> linkButton(const std::wstring& caption) {
    const auto button = boost::make_shared<TextButton>();
    button->setHorizontalAlignment(kStart);
    button->setVerticalAlignment(kCenter);
    button->applyStyles(linkTextStyle());
    button->setText(caption);
    return button;
}

// The bar stands beside the text, never over its last letters.
void addBarBesideText(const boost::shared_ptr<Scroller>& scroller) {
    addEdgeScrollbar(scroller);
    // addEdgeScrollbar lays the bar over the content, so the scroller has to keep a strip of the
    // bar's thickness free.
    scroller->setProperty(scroller->barRoom, Scrollbar::kThickness);
}

constexpr float kSpacing = 20;
constexpr float kOkHeight = 36;

// The details label in a scroller that grows with it up to the maximum height, then scrolls. Its
// width is the dialog's: a long details line wraps rather than widening the dialog.
boost::shared_ptr<Scroller> detailsScroller(const std::wstring& details) {
    const auto scroller = boost::make_shared<Scroller>(Orientation::Vertical);
    scroller->setHorizontalAlignment(kFill);
    scroller->setProperty(scroller->fitHeightToContent, true);
    // A label 120 high gives an area 120 high; one of 500 gives 200 and scrolls.
    scroller->setMaxHeight(ErrorDialog::kMaxDetailsHeight);
    scroller->content()->setHorizontalAlignment(kFill);

    const auto label = boost::make_shared<Label>();
    label->setPadding(10, 13, 10, 13);
    label->applyStyles(monospaceTextStyle);
    label->setHorizontalAlignment(kFill);
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    // Error text is shown literally: characters in it that look like markup must not be read as
    // such.
    label->setMarkupEnabled(false);
    label->setText(details);
    scroller->content()->addChild(label);

    addBarBesideText(scroller);
    return scroller;
}

}  // namespace

ErrorDialog::ErrorDialog(const Error& error, bool fatal) {
    const ErrorDescription description = error.userDescription();

    setHorizontalAlignment(kCenter);
    setVerticalAlignment(kCenter);
    setStyle<styles::TextColor>(0xffffffff);
    removeBinding(&backgroundColor);
    backgroundColor = 0xff000000;
    setPadding(20, 40, 20, 40);

    const auto icon = boost::make_shared<VectorDrawing>(Resource::load(L"icons/warning.vec")->data);
    icon->anchorTop(8);
    icon->anchorLeft(5);
    addChild(icon);

    const auto content = boost::make_shared<VListContainer>();
    // The left 50 keeps the text clear of the icon, which is a separate child pinned near the same
    // edge.
    content->anchorLeftRight(50, 50);
    content->setHorizontalAlignment(kFill);
    content->setSpacing(kSpacing);
    addChild(content);

    // Grows with what it holds up to what the host leaves above the bottom row, then scrolls.
    body_ = boost::make_shared<Scroller>(Orientation::Vertical);
    body_->setHorizontalAlignment(kFill);
    body_->setProperty(body_->fitWidthToContent, true);
    body_->setProperty(body_->fitHeightToContent, true);
    body_->content()->setHorizontalAlignment(kFill);
    const auto column = boost::make_shared<VListContainer>();
    column->setHorizontalAlignment(kFill);
    column->setSpacing(kSpacing);
    body_->content()->addChild(column);
    addBarBesideText(body_);
    content->addChild(body_);

    const auto title = boost::make_shared<Label>();
    title->applyStyles(titleTextStyle());
    title->setText(L"Something went wrong.");
    column->addChild(title);

    // A line longer than the width wraps between words, and inside a word (a path) that is longer.
    const auto message = boost::make_shared<Label>();
    message->setFixedWidth(kMessageWidth);
    message->setTextAlignment(Label::kAlignTextStart);
    message->setWrapMode(Label::kWrapWord);
    message->setMarkupEnabled(false);
    message->setText(description.message);
    column->addChild(message);

    const auto details = boost::make_shared<ExpandContainer>();
    details->setHorizontalAlignment(kFill);
    details->addChild(detailsScroller(description.details));
    // Starts folded, which matches the toggle's first caption, "Show details". Change both
    // together.
    details->setExpanded(false, true);
    column->addChild(details);

    const auto hint = boost::make_shared<Label>();
    hint->setText(L"If the problem persists, please contact " + std::wstring(supportEmailAddress()));
    column->addChild(hint);

    const auto toggle = linkButton(L"Show details");
    // The button owns its click handler, so a strong pointer to itself in that handler would be a
    // cycle that keeps it alive for good.
    const boost::weak_ptr<TextButton> weakToggle = toggle;
    toggle->clicked.connect(eventToken(), [details, weakToggle](UIComponent&, MouseEvent&) {
        // Read once, before the change, so that caption and container follow the same decision.
        // The caption names what the next click will do.
        const bool expand = !details->isExpanded();
        if (const auto button = weakToggle.lock())
            button->setText(expand ? L"Hide details" : L"Show details");
        details->setExpanded(expand, false);
    });
    column->addChild(toggle);

    const auto bottomRow = boost::make_shared<UIComponent>();
    bottomRow->setHorizontalAlignment(kFill);
    const auto copy = linkButton(L"Copy error message to clipboard");
    // The report text is copied into the handler because description ends with the constructor.
    copy->clicked.connect(
        eventToken(), [report = description.report](UIComponent&, MouseEvent&) { setClipboardText(report); });
    bottomRow->addChild(copy);
    // A fatal error gets no "Ok", so the user is offered no button that closes the panel.
    if (!fatal) {
        const auto ok = boost::make_shared<TextButton>();
        ok->applyStyles(primaryButtonStyle);
        ok->setHorizontalAlignment(kEnd);
        ok->setVerticalAlignment(kCenter);
        ok->setPaddingLeft(20);
        ok->setPaddingRight(20);
        ok->setFixedHeight(kOkHeight);
        ok->setText(L"Ok");
        ok->clicked.then(eventToken(), [this] { removeFromParent(); });
        bottomRow->addChild(ok);
    }
    content->addChild(bottomRow);

    // The host is not known while the constructor runs, so the size handler can only be connected
    // once the panel is attached.
    attached.connect(eventToken(), [this](UIComponent&, const boost::shared_ptr<UI>&) { watchHost(); });
    detached.connect(eventToken(),
                     [this](UIComponent&, const boost::shared_ptr<UI>&) { hostToken_.reset(); });
}

ErrorDialog::~ErrorDialog() = default;

// Each attachment gets a fresh token, which replaces the one from the attachment before. The
// direct call to fitInto at the end covers the size the host already has; the event reports later
// changes.
void ErrorDialog::watchHost() {
    hostToken_ = boost::make_shared<const int>(0);
    const Ptr host = parent();
    if (!host)
        return;
    host->resized.connect(hostToken_, [this](UIComponent& resized) { fitInto(resized); });
    fitInto(*host);
}

// Gives the scroller what the host's height leaves after both margins, the panel's padding, one
// gap and the bottom row. With a host 600 high and a vertical padding of 40, below is 40 + 20 + 36
// = 96 and the limit is 600 - 40 - 96 = 464.
void ErrorDialog::fitInto(const UIComponent& host) {
    const gfx::Size room = host.size();
    // Not laid out yet: its size comes with the next pass.
    if (room.height <= 0)
        return;
    // The bottom row is as high as "Ok"; the copy link is lower.
    const float below = padding().vertical() + kSpacing + kOkHeight;
    // In a host 120 high the same sum gives -16, which becomes 0 so that no negative height is
    // set.
    body_->setMaxHeight(std::max(0.0f, room.height - 2 * kHostMargin - below));
}

}  // namespace qm
