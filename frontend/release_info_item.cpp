/*
 * Shows one release's version, date and notes, with a notice and a mail link for a preview. The
 * setters store a value and invalidate it, and the handlers connected in the constructor then
 * refill the texts or change the colours. The header and the notes column are built once; only the
 * column's children are replaced for another release. A click on the notice's link ends in
 * openLink, which starts out as openUrl.
 */
#include "frontend/release_info_item.h"

#include <boost/make_shared.hpp>

#include "frontend/follow_inherited_style.h"
#include "frontend/note_line_rows.h"
#include "frontend/preview_bug_report_url.h"
#include "frontend/release_day_text.h"
#include "frontend/style_presets.h"
#include "frontend/system_name_text.h"
#include "platform/linux/desktop_open.h"
#include "sdk/src/common/util/support_email_address.h"
#include "sdk/src/common/util/version.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/lazy_line_list.h"
#include "ui/widgets/v_list_container.h"

namespace qm {

ReleaseInfoItem::ReleaseInfoItem() : openLink(&openUrl) {
    // Comes before the handlers are connected, since onReleaseChanged() writes to the labels and
    // the list made here.
    build();
    onChange(&release).then(eventToken(), this, &ReleaseInfoItem::onReleaseChanged);
    onChange(&selected).then(eventToken(), this, &ReleaseInfoItem::onSelectedChanged);
}

ReleaseInfoItem::~ReleaseInfoItem() = default;

// The mark-up names the link "support", the name onLinkClicked() compares with; the two must
// change together.
std::wstring ReleaseInfoItem::previewNoticeText() {
    return L"This is an update preview and has not been fully tested so there may be bugs.\n"
           L"If you find any please report them to [c=support|" +
           std::wstring(supportEmailAddress()) + L"].";
}

void ReleaseInfoItem::build() {
    setHorizontalAlignment(kAlignFill);

    const auto column = boost::make_shared<VListContainer>();
    column->setHorizontalAlignment(kAlignFill);
    column->setPaddingBottom(20);

    const auto header = boost::make_shared<UIComponent>();
    header->setHorizontalAlignment(kAlignFill);
    header->setPaddingBottom(10);
    versionLabel_ = boost::make_shared<Label>();
    versionLabel_->applyStyles(headingTextStyle());
    versionLabel_->setTextAlignment(Label::kAlignTextStart);
    versionLabel_->setPaddingBottom(5);
    header->addChild(versionLabel_);
    dateLabel_ = boost::make_shared<Label>();
    dateLabel_->applyStyles(lightTextStyle());
    dateLabel_->setHorizontalAlignment(kAlignEnd);
    dateLabel_->setVerticalAlignment(kAlignEnd);
    dateLabel_->setPadding(0, 0, 5, 10);
    header->addChild(dateLabel_);
    column->addChild(header);

    notesList_ = boost::make_shared<VListContainer>();
    notesList_->setHorizontalAlignment(kAlignFill);
    column->addChild(notesList_);

    addChild(column);
}

// Releases are told apart by version alone: one given with the version already shown is ignored,
// and its notes are not built again.
void ReleaseInfoItem::setRelease(const Release& given) {
    if (given.version == release.version)
        return;
    // Stored before it is invalidated, because the handler takes no argument and reads the member.
    // The member's address is the key that the constructor passed to onChange().
    release = given;
    invalidate(&release);
    repaint();
}

void ReleaseInfoItem::setSelected(bool value) {
    if (value == selected)
        return;
    selected = value;
    invalidate(&selected);
}

void ReleaseInfoItem::onReleaseChanged() {
    versionLabel_->setText(formatVersion(release.version));
    dateLabel_->setText(releaseDayText(release.day));
    // Takes out the former release's notice and lines, which would otherwise pile up above the new
    // ones. The header labels stay and only change their text.
    notesList_->removeAllChildren();

    if (release.preview) {
        const auto notice = NoteLineRows::wrappedLabel();
        notice->setHorizontalAlignment(kAlignFill);
        notice->setPadding(5, 20, 5, 20);
        notice->anchorBottom(10);
        notice->setBackgroundColor<styles::AlertColor>();
        notice->setText(previewNoticeText());
        notice->linkClicked.then(eventToken(), this, &ReleaseInfoItem::onLinkClicked);
        notesList_->addChild(notice);
    }

    // One row per line, built only while it can be seen.
    if (NoteLineRows::hasLines(release.notes)) {
        const auto lines = boost::make_shared<LazyLineList>(std::make_unique<NoteLineRows>(release.notes));
        lines->setHorizontalAlignment(kAlignFill);
        notesList_->addChild(lines);
    }
}

void ReleaseInfoItem::onSelectedChanged() {
    if (selected) {
        followInheritedStyle<styles::AlertColor>(*this);
        followInheritedStyle<styles::TextColor>(*this);
        return;
    }
    const gfx::Color alert = styles().value<styles::AlertColor>();
    // The mask keeps the low 24 bits, so 0xFFCC2200 becomes 0x00CC2200 before the dimmed alpha is
    // put in. As the alpha is replaced and not multiplied, deselecting twice does not dim the
    // colour further.
    setStyle<styles::AlertColor>((alert & 0x00FFFFFF) | kDimmedAlertAlpha);
    setStyle<styles::TextColor>(styles().value<styles::ForegroundColor>());
}

// Links of other names do nothing. The address is put together at the click, so it names the
// version shown at that moment, and an empty openLink leaves the click without effect.
void ReleaseInfoItem::onLinkClicked(Label&, const std::wstring& name) {
    if (name != L"support")
        return;
    if (openLink)
        openLink(previewBugReportUrl(release.version, systemNameText()));
}

}  // namespace qm
