#include "frontend/plugin_item.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "engine/path_component.h"
#include "engine/plugin.h"
#include "frontend/shown_name.h"
#include "frontend/style_presets.h"
#include "sdk/src/common/util/clock.h"
#include "sdk/src/common/util/resource.h"
#include "ui/core/images.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/matrix.h"
#include "ui/widgets/fade_container.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/static_bitmap.h"
#include "ui/widgets/text_styles.h"
#include "ui/widgets/tool_tip.h"
#include "ui/widgets/vector_drawing.h"

namespace qm {

namespace {

constexpr float kMarkFadeSeconds = 0.1f;
constexpr gfx::Color kTagLineColor = 0xFFB0B0B0;
constexpr float kToolTipMaxWidth = 600;
constexpr float kBadgeHeight = 32;
constexpr float kBadgeInset = 2;

// A mark of the icon column: a drawing centred in it, hidden at once.
boost::shared_ptr<FadeContainer> makeMark(const wchar_t* resource) {
    auto mark = boost::make_shared<FadeContainer>();
    mark->setHorizontalAlignment(UIComponent::kAlignCenter);
    mark->setVerticalAlignment(UIComponent::kAlignCenter);
    mark->setDuration(kMarkFadeSeconds);
    auto drawing = boost::make_shared<VectorDrawing>();
    drawing->loadResource(resource);
    mark->addChild(drawing);
    mark->setOpacity(0, true);
    return mark;
}

// The picture is looked up by the product id, which comes from the catalogue: an id that is not one
// path component never names a resource.
bool hasMenuPicture(const std::wstring& id) {
    return !pathComponentProblem(id) && Resource::exists(id + L"_menu.png");
}

}  // namespace

PluginItem::PluginItem(boost::shared_ptr<Plugin> plugin)
    : plugin_(std::move(plugin)), isBank_(plugin_->hasFormat(L"bank")) {
    // The tile takes every mouse event over its area, also over its labels and marks.
    setChildrenMouseEnabled(false);

    contentRow_ = boost::make_shared<HListContainer>();
    build();
    addChild(contentRow_);

    const auto token = eventToken();
    clickHandler_.attach(sharedThis());
    clickHandler_.hoverChanged.then(token, this, &PluginItem::refreshStatus);
    clickHandler_.clicked.then(token, this, &PluginItem::onClicked);
    plugin_->taskListChanged.then(token, this, &PluginItem::refreshStatus);
    plugin_->installedChanged.then(token, this, &PluginItem::refreshStatus);

    levelStart_ = currentTimeMillis();

    toolTip_ = boost::make_shared<ToolTip>();
    // The tip may start with the product's name, which is shown as written; a long one wraps.
    toolTip_->label()->setMarkupEnabled(false);
    toolTip_->label()->setWrapMode(Label::kWrapWord);
    toolTip_->label()->setMaxWidth(kToolTipMaxWidth);
    addChild(toolTip_);
}

PluginItem::~PluginItem() {
    toolTip_.reset();
    clickHandler_.detach();
}

void PluginItem::build() {
    contentRow_->anchorLeftRight(0, 0);
    isPremium_ = hasMenuPicture(plugin_->id());

    auto iconColumn = boost::make_shared<UIComponent>();
    iconColumn->setFixedWidth(kIconColumnWidth);
    iconColumn->setVerticalAlignment(kAlignFill);
    selectedMark_ = makeMark(L"icons/done.vec");
    updateMark_ = makeMark(L"icons/up_arrow.vec");
    // The later child, the up arrow, lies over the check mark.
    iconColumn->addChild(selectedMark_);
    iconColumn->addChild(updateMark_);
    contentRow_->addChild(iconColumn);

    auto textColumn = boost::make_shared<UIComponent>();
    textColumn->anchorAll(5, 0, 5, 0);
    textColumn->setVerticalAlignment(kAlignCenter);

    auto nameRow = boost::make_shared<HListContainer>();
    nameLabel_ = boost::make_shared<Label>();
    nameLabel_->applyStyles(headingTextStyle());
    // The catalogue's name is shown as written, cut to the tile's width.
    nameLabel_->setMarkupEnabled(false);
    nameLabel_->setWrapMode(Label::kWrapEllipsis);
    nameLabel_->setText(oneLineText(shownName(*plugin_)));
    nameLabel_->setPaddingBottom(10);
    nameRow->addChild(nameLabel_);
    if (plugin_->free()) {
        freeBadge_ = makeFreeBadge();
        nameRow->addChild(freeBadge_);
    }
    textColumn->addChild(nameRow);

    tagLineLabel_ = boost::make_shared<Label>();
    tagLineLabel_->anchorBottom(0);
    tagLineLabel_->applyStyles(lightBodyTextStyle());
    tagLineLabel_->setStyle<styles::TextColor>(kTagLineColor);
    tagLineLabel_->setWrapMode(Label::kWrapEllipsis);
    tagLineLabel_->setText(oneLineText(plugin_->tagLine()));
    textColumn->addChild(tagLineLabel_);
    // A cut text changes what the tip tells.
    nameLabel_->laidOut.then(eventToken(), this, &PluginItem::refreshToolTip);
    tagLineLabel_->laidOut.then(eventToken(), this, &PluginItem::refreshToolTip);

    contentRow_->addChild(textColumn);
}

boost::shared_ptr<FadeContainer> PluginItem::makeFreeBadge() {
    auto badge = boost::make_shared<FadeContainer>();
    badge->setOpacity(0, true);

    auto bitmap = boost::make_shared<StaticBitmap>();
    const auto picture = Images::get(L"red.png");
    bitmap->setProperty(bitmap->image, picture);
    bitmap->setProperty(bitmap->mode, StaticBitmap::kAspectFit);
    bitmap->setFixedHeight(kBadgeHeight);
    // Reaches 5 above the name row, turned and shrunk like a sticker.
    bitmap->anchorTopLeft(kBadgeInset, -5);
    if (picture && picture->height() > 0) {
        badgeWidth_ = kBadgeInset + kBadgeHeight * float(picture->width()) / float(picture->height());
    }
    gfx::Matrix turn = gfx::Matrix::rotateDegrees(-20, gfx::Point{16, 16});
    turn.postConcat(gfx::Matrix::scale(0.8f, 0.8f));
    bitmap->setTransform(turn);

    auto text = boost::make_shared<Label>();
    text->setText(L"FREE");
    text->anchorTop(2);
    text->applyStyles(smallTextStyle);
    text->setStyle<styles::TextColor>(0xFF000000);
    text->setStyle<styles::TextWeight>(2);
    text->setHorizontalAlignment(kAlignCenter);
    text->setVerticalAlignment(kAlignCenter);
    bitmap->addChild(text);

    badge->addChild(bitmap);
    return badge;
}

void PluginItem::onClicked() {
    if (selectable_) {
        toggleRequested.emit(*this);
    }
}

}  // namespace qm
