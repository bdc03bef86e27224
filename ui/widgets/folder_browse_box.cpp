/*
 * Builds a path field from an edit box inside a scroller inside a frame, with a button beside it,
 * and passes edits on as its own changed event. Typed text, setPath and the chooser all end up in
 * the edit box, whose text is the only copy of the path; path() converts it back on demand.
 */
#include "ui/widgets/folder_browse_box.h"

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/path_text.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/widgets/edit_box.h"
#include "ui/widgets/folder_chooser.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_button.h"

namespace qm {

FolderBrowseBox::FolderBrowseBox() : handlerToken_(boost::make_shared<const int>(0)) {
    frame_ = boost::make_shared<UIComponent>();
    frame_->setPadding(3, 5, 3, 5);
    frame_->setHorizontalAlignment(kAlignFill);
    frame_->setVerticalAlignment(kAlignCenter);
    frame_->setStyle<styles::TextColor>(0xFF000000);

    scroller_ = boost::make_shared<Scroller>(Orientation::Horizontal);
    scroller_->anchorAll(0, 20, 0, 0);
    scroller_->setVerticalAlignment(kAlignCenter);

    editBox_ = boost::make_shared<EditBox>();
    // Far wider than the visible field, so a long path stays on one line and the scroller moves
    // it.
    editBox_->setFixedWidth(10000);
    editBox_->setMultiline(false);
    editBox_->setDisabledKeys(EditBox::kReturnKey | EditBox::kTabKey);
    scroller_->content()->addChild(editBox_);
    editBox_->setScroller(scroller_);
    frame_->addChild(scroller_);
    addChild(frame_);

    button_ = boost::make_shared<TextButton>();
    button_->setIcon(L"icons/folder.vec");
    button_->anchorLeftRight(5, 5);
    button_->setHorizontalAlignment(kAlignCenter);
    button_->setVerticalAlignment(kAlignCenter);
    addChild(button_);

    editBox_->changed.connect(handlerToken_, [this](EditBox&) { changed.emit(*this); });
    button_->clicked.connect(handlerToken_, [this](UIComponent&, MouseEvent&) { browse(); });
}

FolderBrowseBox::~FolderBrowseBox() = default;

// When the text differs, setText fires the edit box's changed event, so listeners of this box hear
// of it before the caret and scroll position are reset.
void FolderBrowseBox::setPath(const boost::filesystem::path& path) {
    editBox_->setText(pathToWide(path));
    // The caret follows into view, so it goes to the start too: otherwise it would scroll to the end.
    editBox_->moveCaret(0, false);
    scroller_->setScrollPosition(true, 0);
}

boost::filesystem::path FolderBrowseBox::path() const {
    return wideToPath(editBox_->text());
}

void FolderBrowseBox::setInvalid(bool invalid) {
    setProperty(invalid_, invalid);
}

void FolderBrowseBox::browse() {
    // Held until the function returns, which keeps the UI alive while the modal chooser blocks.
    const boost::shared_ptr<UI> ui = this->ui();
    if (!ui || !ui->window()) {
        return;
    }
    const std::string chosen = chooseFolder(L"Select folder", wideToPathBytes(editBox_->text()));
    if (chosen.empty()) {
        return;
    }
    setPath(chosen);
    // A new folder is thus reported twice, first from within setPath; picking the folder already
    // shown is reported only here.
    changed.emit(*this);
}

void FolderBrowseBox::update(const ChangeSet& changes) {
    HListContainer::update(changes);
    // The field's address serves as its change key, so the frame's colours are rewritten only when
    // the flag is among the changes.
    if (changes.contains(&invalid_)) {
        frame_->setProperty(frame_->backgroundColor, invalid_ ? kInvalidBackground : gfx::Color(0xFFFFFFFF));
        frame_->setProperty(frame_->borderColor, invalid_ ? kInvalidBorder : gfx::Color(0xFF000000));
    }
}

}  // namespace qm
