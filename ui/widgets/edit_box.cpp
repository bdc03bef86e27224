/*
 * Edits one text that is held by a child Label, turning keys, characters, drags and pastes into
 * caret moves or replaced ranges. caret_, selectionStart_ and selectionEnd_ index that text; the
 * start never exceeds the end, and the caret sits on one of the two. Arrow keys and drags go
 * through moveCaret, typed and pasted text through replaceSelection, and both invalidate
 * scrollerKey_ so that update() can scroll the caret into view. tick() drives the blink and asks
 * for another tick while the box has the focus in an active window. draw() adds the selection and
 * the caret, line by line.
 */
#include "ui/widgets/edit_box.h"

#include <algorithm>
#include <cmath>
#include <locale>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/clock.h"
#include "sdk/src/common/util/process_locale.h"
#include "ui/core/clipboard.h"
#include "ui/core/focus_event.h"
#include "ui/core/key_codes.h"
#include "ui/core/key_event.h"
#include "ui/core/keyboard_shortcut.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/gfx/canvas.h"
#include "ui/widgets/label.h"
#include "ui/widgets/scroller.h"

namespace qm {

namespace {

// In milliseconds: the caret shows during the first 500 of each 1000, so it is visible at a
// blinkTime_ of 1300 and hidden at 1700.
constexpr std::int64_t kBlinkPeriod = 1000;
constexpr std::int64_t kBlinkShown = 500;

// Letters and digits of the process locale count as word characters. An apostrophe does not, so
// "don't" is two words to wordBoundary.
bool isWordCharacter(wchar_t c) {
    return std::isalnum(c, processLocale());
}

// Events that do not bubble are left untouched.
void markHandled(UIEvent& event) {
    if (event.bubbles) {
        event.handled = true;
    }
}

}  // namespace

EditBox::EditBox() : handlerToken_(boost::make_shared<const int>(0)) {
    mouseEvents(MouseEvent::kDoubleClick, kBubblePhase).then(handlerToken_, this, &EditBox::onDoubleClick);
    keyEvents(KeyEvent::kKeyDown, kBubblePhase).then(handlerToken_, this, &EditBox::onKeyDown);
    keyEvents(KeyEvent::kCharacter, kBubblePhase).then(handlerToken_, this, &EditBox::onCharacter);
    focusEvents(FocusEvent::kGained, kBubblePhase).then(handlerToken_, this, &EditBox::onFocus);
    focusEvents(FocusEvent::kLost, kBubblePhase).then(handlerToken_, this, &EditBox::onFocus);
    attached.then(handlerToken_, this, &EditBox::onAttached);
    detached.then(handlerToken_, this, &EditBox::onDetached);

    setStyle<styles::MouseCursor>(MouseCursor::getSystemCursor(SystemMouseCursor::IBeam));

    dragHandler_.attach(sharedThis());
    dragHandler_.pressed.then(handlerToken_, this, &EditBox::onDragPressed);
    dragHandler_.dragged.then(handlerToken_, this, &EditBox::onDragMoved);
    dragHandler_.released.then(handlerToken_, this, &EditBox::onDragReleased);

    lastTickTime_ = currentTimeMillis();
    blinkTime_ = 0;
    repaint();
    setFocusable(true);
    requestTick();
    setClipContent(true);
    setPaintMargin(1);

    // label_ is created last, yet text(), textLength() and update() dereference it, so nothing
    // before this point may lead to them.
    label_ = boost::make_shared<Label>();
    label_->anchorAll(0);
    label_->setMarkupEnabled(false);
    label_->setMouseEnabled(false);
    label_->setTextAlignment(Label::kAlignTextStart);
    // A new label layout can change the line count and the preferred width; this key makes
    // update() work out the minimum size again.
    label_->laidOut.connect(handlerToken_, [this](Label&) { invalidate(&labelLaidOutKey_); });
    addChild(label_);
}

EditBox::~EditBox() = default;

// --- Text ---

void EditBox::setText(const std::wstring& text) {
    // Setting the same text again leaves the caret alone and emits nothing. Otherwise the caret
    // goes to the end, read after the label has the new text. maxLength_ is not consulted here;
    // replaceSelection applies it.
    if (text == label_->text()) {
        return;
    }
    label_->setText(text);
    const auto end = textLength();
    caret_ = selectionStart_ = selectionEnd_ = end;
    changed.emit(*this);
    invalidate(&scrollerKey_);
}

const std::wstring& EditBox::text() const {
    return label_->text();
}

std::int32_t EditBox::textLength() const {
    return std::int32_t(label_->text().size());
}

void EditBox::paste() {
    replaceSelection(getClipboardText());
    resetBlink();
}

// The single route for typing, pasting and deleting: an empty text just removes the selection. It
// does not restart the blink, so callers do that themselves.
void EditBox::replaceSelection(std::wstring text) {
    // Carriage returns and tabs are dropped before the length is checked, so they do not count
    // towards the limit. A pasted "\r\n" becomes "\n".
    std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\t'; });
    const std::int64_t length = textLength();
    const std::int64_t selected = selectionEnd_ - selectionStart_;
    // A text that would overrun the limit is refused whole, not cut short. With a limit of 10, a
    // length of 9 and 2 selected, 3 new characters fit (9 - 2 + 3 = 10) but 4 do not. A negative
    // limit means none.
    if (maxLength_ >= 0 && length - selected + std::int64_t(text.size()) > maxLength_) {
        return;
    }
    std::wstring next;
    next.reserve(std::size_t(length - selected) + text.size());
    const std::wstring& current = label_->text();
    next.append(current, 0, std::size_t(selectionStart_));
    next.append(text);
    next.append(current, std::size_t(selectionEnd_), std::wstring::npos);
    // The selection collapses just behind the inserted text. The label is changed after next is
    // complete, since current refers to the label's own string, and changed is emitted last so
    // that listeners see the new text and caret together.
    caret_ = selectionStart_ = selectionEnd_ = selectionStart_ + std::int32_t(text.size());
    label_->setText(next);
    invalidate(&scrollerKey_);
    changed.emit(*this);
}

void EditBox::setScroller(const boost::weak_ptr<Scroller>& scroller) {
    // Each binding gets its own token, replacing the one under which the previous scroller's
    // handler was connected.
    scrollerToken_ = boost::make_shared<const int>(0);
    scroller_ = scroller;
    if (const boost::shared_ptr<Scroller> bound = scroller.lock()) {
        bound->resized.connect(scrollerToken_, [this](UIComponent&) { onScrollerResized(); });
    }
    onScrollerResized();
}

void EditBox::onScrollerResized() {
    // The position goes back to 0 first; invalidating scrollerKey_ then lets the next update()
    // bring the caret into view for the new size. An expired or empty scroller skips the first
    // step.
    if (const boost::shared_ptr<Scroller> bound = scroller_.lock()) {
        bound->setScrollPosition(true, 0);
    }
    invalidate(&scrollerKey_);
}

void EditBox::keepCaretInView(const ChangeSet& changes) {
    const boost::shared_ptr<Scroller> bound = scroller_.lock();
    if (!bound) {
        return;
    }
    // While layout or bounds are still changing, the label's character positions may be out of
    // date, so no scrolling is done from them.
    if (changes.contains(changeKeys::layout) || changes.contains(changeKeys::bounds) ||
        label_->hasPendingChanges()) {
        invalidate(&scrollerKey_);  // retried once the layout has settled
        return;
    }
    const gfx::Point text = label_->characterPosition(caret_);
    const Edges& pad = label_->padding();
    const float textLineHeight = styles().value<styles::TextLineHeight>();
    // Turns text coordinates into label coordinates. In a vertical box lines advance along x and
    // the text runs upwards, so a larger text.x means a smaller y. characterAtLocalPoint does the
    // reverse, and the two must stay in step.
    const gfx::Point local = vertical_
                                 ? gfx::Point{pad.left + text.y, label_->size().height - pad.bottom - text.x}
                                 : gfx::Point{pad.left + text.x, pad.top + text.y};
    // The label and the scrolled content have different coordinate spaces, so the point passes
    // through window coordinates. The target spans one line height across and 10 units on either
    // side of the caret along the text, which keeps some neighbouring text visible.
    const gfx::Point p = bound->content()->fromWindow(label_->toWindow(local));
    bound->scrollTo(false, vertical_ ? gfx::Rect::makeLTRB(p.x, p.y - 10, p.x + textLineHeight, p.y + 10)
                                     : gfx::Rect::makeLTRB(p.x - 10, p.y, p.x + 10, p.y + textLineHeight));
}

// --- Caret and selection ---

bool EditBox::moveCaret(std::int32_t position, bool extend) {
    // Out-of-range positions are clamped, so callers may pass caret_ - 1 at the start or caret_ +
    // 1 at the end. The result tells whether the caret or the selection changed, which onKeyDown
    // uses to decide if an arrow key was consumed.
    position = std::clamp(position, 0, textLength());
    const std::int32_t oldCaret = caret_;
    const std::int32_t oldStart = selectionStart_;
    const std::int32_t oldEnd = selectionEnd_;
    caret_ = position;
    if (!extend) {
        selectionStart_ = selectionEnd_ = position;
    } else if (oldStart != oldEnd) {
        // The caret marks the moving end and the other end stays fixed. If the moving end passes
        // the fixed one they swap roles: with 3 to 6 selected and the caret at 3, moving to 8
        // gives 6 to 8.
        if (oldCaret == oldStart) {
            selectionStart_ = position;
            if (selectionStart_ > selectionEnd_) {
                selectionStart_ = oldEnd;
                selectionEnd_ = position;
            }
        } else {
            selectionEnd_ = position;
            if (selectionEnd_ < selectionStart_) {
                selectionEnd_ = oldStart;
                selectionStart_ = position;
            }
        }
    } else if (position >= oldStart) {
        selectionEnd_ = position;
    } else {
        selectionStart_ = position;
    }
    // Compares the selection as well as the caret: a plain move to where the caret already stands
    // can still collapse a selection and counts as a change.
    if (caret_ == oldCaret && selectionStart_ == oldStart && selectionEnd_ == oldEnd) {
        return false;
    }
    resetBlink();
    repaint();
    invalidate(&scrollerKey_);
    return true;
}

// The caret goes to the end, but scrollerKey_ is not invalidated, so selecting everything does not
// by itself scroll the view.
void EditBox::selectAll() {
    selectionStart_ = 0;
    selectionEnd_ = caret_ = textLength();
    repaint();
}

// Skips separators in the direction of travel, then the word behind them. In "foo  bar", going
// right from 3 passes the two spaces to 5 and stops at 8; going left from 8 stops at 5.
std::int32_t EditBox::wordBoundary(std::int32_t index, int direction) const {
    const std::wstring& text = label_->text();
    const std::int32_t length = textLength();
    std::int32_t i = std::clamp(index, 0, length);
    // The character in the direction of travel.
    auto ahead = [&](std::int32_t at) -> int {
        const std::int32_t k = direction < 0 ? at - 1 : at;
        // The value -1 for either end of the text is neither separator nor word, so both loops
        // below stop there.
        if (k < 0 || k >= length) {
            return -1;
        }
        return isWordCharacter(text[std::size_t(k)]) ? 1 : 0;
    };
    if (ahead(i) == 0) {
        while (ahead(i) == 0) {
            i += direction;
        }
    }
    while (ahead(i) == 1) {
        i += direction;
    }
    return i;
}

float EditBox::lineHeight() const {
    return styles().value<styles::TextLineHeight>() + styles().value<styles::TextLeading>();
}

std::int32_t EditBox::characterAtLocalPoint(gfx::Point local) {
    // The label fills the box; its text coordinates start at its padding.
    const gfx::Point origin = label_->position();
    const gfx::Size size = label_->size();
    // Clamping to the label's area lets a drag that leaves the box still pick a character at the
    // nearest edge.
    gfx::Point p{std::clamp(local.x - origin.x, 0.0f, std::max(size.width, 0.0f)),
                 std::clamp(local.y - origin.y, 0.0f, std::max(size.height, 0.0f))};
    const Edges& pad = label_->padding();
    if (vertical_) {
        // Lines advance along x, the text runs upwards from the bottom.
        p = {size.height - pad.bottom - p.y, p.x - pad.left};
    } else {
        p = {p.x - pad.left, p.y - pad.top};
    }
    return label_->characterAtPoint(p.x, p.y);
}

std::int32_t EditBox::verticalTarget(int direction) {
    const gfx::Point at = label_->characterPosition(caret_);
    // Keeps the caret's x and moves one line height up or down; the extra 1 lands the point inside
    // the target line instead of on its border.
    return label_->characterAtPoint(at.x, at.y + float(direction) * lineHeight() + 1);
}

// Restarts the phase at its visible half, so the caret shows at once after a move or an edit. The
// tick time is reset too, or the next tick would add the time that passed before.
void EditBox::resetBlink() {
    blinkTime_ = 0;
    lastTickTime_ = currentTimeMillis();
}

bool EditBox::caretVisible() const {
    return focused_ && windowActive_ && blinkTime_ % kBlinkPeriod < kBlinkShown;
}

// --- Keyboard ---

void EditBox::onKeyDown(KeyEvent& event) {
    if (!enabled_) {
        return;
    }
    const std::int32_t key = event.key();
    const bool shift = event.hasModifiers(KeyModifiers::kShift);
    const bool option = event.hasModifiers(KeyModifiers::kAlt);
    auto disabled = [&](std::int32_t bit) { return (disabledKeys_ & bit) != 0; };
    bool arrow = false;
    bool moved = false;
    switch (key) {
        case keys::Backspace:
            // With nothing selected, extending by one character selects the one to delete, so one
            // removal path serves both cases. Delete does the same to the other side.
            if (selectionStart_ == selectionEnd_) {
                moveCaret(caret_ - 1, true);
            }
            replaceSelection({});
            resetBlink();
            break;
        case keys::Tab:
            // A disabled key returns before markHandled, which leaves the event unhandled for
            // others to act on. The other disabledKeys_ checks work alike.
            if (disabled(kTabKey)) {
                return;
            }
            tabbed.emit(*this);
            break;
        case keys::Enter:
            if (disabled(kReturnKey)) {
                return;
            }
            if (multiline_) {
                replaceSelection(L"\n");
            } else {
                submitted.emit(*this);
            }
            resetBlink();
            break;
        case keys::Escape:
            if (disabled(kEscapeKey)) {
                return;
            }
            escaped.emit(*this);
            break;
        case keys::End: {
            const int line = label_->lineAtCharacter(caret_);
            std::int32_t end = label_->charactersBeforeLine(unsigned(line)) + label_->lineLength(line);
            // Where a line's length reaches the start of the next line, that index belongs to the
            // next line. For a line from 0 with length 6, followed by one starting at 6, the caret
            // goes to 5 and so stays on its own line.
            if (line + 1 < label_->lineCount() && end == label_->charactersBeforeLine(unsigned(line + 1))) {
                --end;
            }
            moveCaret(end, shift);
            break;
        }
        case keys::Home:
            moveCaret(label_->charactersBeforeLine(unsigned(label_->lineAtCharacter(caret_))), shift);
            break;
        case keys::Left:
        case keys::Right: {
            if (disabled(kLeftRightKeys)) {
                return;
            }
            arrow = true;
            const int direction = key == keys::Left ? -1 : 1;
            if (option) {
                moved = moveCaret(wordBoundary(caret_, direction), shift);
            } else if (shift || selectionStart_ == selectionEnd_) {
                moved = moveCaret(caret_ + direction, shift);
            } else {
                moved = moveCaret(direction < 0 ? selectionStart_ : selectionEnd_, false);
            }
            break;
        }
        case keys::Up:
        case keys::Down:
            if (disabled(kUpDownKeys)) {
                return;
            }
            arrow = true;
            moved = moveCaret(verticalTarget(key == keys::Up ? -1 : 1), shift);
            break;
        case keys::Delete:
            if (selectionStart_ == selectionEnd_) {
                moveCaret(caret_ + 1, true);
            }
            replaceSelection({});
            resetBlink();
            break;
        default:
            break;
    }

    if (shortcuts::Paste.matches(event)) {
        paste();
    } else if (shortcuts::Copy.matches(event) || shortcuts::Cut.matches(event)) {
        if (selectionStart_ != selectionEnd_) {
            const std::wstring selected =
                text().substr(std::size_t(selectionStart_), std::size_t(selectionEnd_ - selectionStart_));
            // Cut removes the text only after the clipboard has accepted it, so a failed write
            // loses nothing.
            if (setClipboardText(selected) && shortcuts::Cut.matches(event)) {
                replaceSelection({});
                resetBlink();
            }
        }
    } else if (shortcuts::SelectAll.matches(event)) {
        selectAll();
        resetBlink();
    }

    // An arrow key that changed nothing, such as Left at index 0, stays unhandled unless
    // consumeArrowKeys_ is set. Keys that reach this point otherwise are marked handled, including
    // those the switch does not know.
    if (arrow && !moved && !consumeArrowKeys_) {
        return;
    }
    markHandled(event);
}

void EditBox::onCharacter(KeyEvent& event) {
    if (!enabled_) {
        return;
    }
    // Marked before the filter, so control characters are swallowed too. Enter, Tab and Backspace
    // take effect in onKeyDown and must not be inserted a second time here.
    markHandled(event);
    const std::int32_t c = event.character();
    if (c < 32 || c == 127 || (c >= 128 && c <= 159)) {
        return;
    }
    replaceSelection(std::wstring(1, wchar_t(c)));
    resetBlink();
}

// --- Focus and window activation ---

void EditBox::onFocus(FocusEvent& event) {
    if (event.target.get() != this) {
        return;
    }
    focused_ = event.type() == FocusEvent::kGained;
    // Ticking stops while the box is unfocused, so it has to be requested anew. After a loss of
    // focus the same tick collapses the selection.
    requestTick();
    resetBlink();
    repaint();
    // During a press the drag handlers decide the selection, so it is not replaced here.
    if (selectOnFocus_ && !dragHandler_.isActive()) {
        const std::wstring& text = label_->text();
        std::size_t stop = std::wstring::npos;
        if (selectionStopCharacter_ != 0) {
            // The last occurrence ends the selection: with '.' as the stop character, "photo.png"
            // has only "photo" selected. Without a match the whole text is selected.
            stop = text.rfind(wchar_t(selectionStopCharacter_));
        }
        selectionStart_ = 0;
        selectionEnd_ = caret_ = stop == std::wstring::npos ? textLength() : std::int32_t(stop);
        invalidate(&scrollerKey_);
    }
}

void EditBox::onAttached(UIComponent&, boost::shared_ptr<UI> ui) {
    if (!ui) {
        return;
    }
    // The window handlers use their own token because they belong to one attachment: onDetached
    // drops it, while handlerToken_ stays with the box.
    uiToken_ = boost::make_shared<const int>(0);
    ui->keyFocusGained.connect(uiToken_, [this](UI&) {
        windowActive_ = true;
        resetBlink();
        repaint();
        // tick() stops requesting itself in an inactive window, so the blink needs this new
        // request.
        requestTick();
    });
    ui->keyFocusLost.connect(uiToken_, [this](UI&) {
        windowActive_ = false;
        repaint();
    });
}

void EditBox::onDetached(UIComponent&, boost::shared_ptr<UI>) {
    uiToken_.reset();
}

void EditBox::tick() {
    const bool wasVisible = caretVisible();
    const std::int64_t now = currentTimeMillis();
    // Adds the real time elapsed, so the blink rate does not depend on how often ticks arrive.
    blinkTime_ += now - lastTickTime_;
    lastTickTime_ = now;
    if (const boost::shared_ptr<UI> ui = this->ui()) {
        if (ui->focused().get() == this) {
            if (windowActive_) {
                requestTick();
            }
        } else {
            // The focus has moved elsewhere: the selection collapses to the end of the text, and
            // with no further tick requested the blinking ends.
            focused_ = false;
            caret_ = selectionStart_ = selectionEnd_ = textLength();
            repaint();
        }
    }
    // Repaints only when the caret switches between shown and hidden, not at each tick.
    if (caretVisible() != wasVisible) {
        repaint();
    }
}

// --- Mouse ---

void EditBox::onDragPressed(DragHandler&, MouseEvent& event) {
    const std::int32_t index = characterAtLocalPoint(fromWindow(event.position()));
    if (index >= 0) {
        moveCaret(index, event.hasModifiers(KeyModifiers::kShift));
    }
    // Remembers that the press found the box unfocused. If no drag moves the caret before the
    // release, onDragReleased selects everything, provided selectOnFocus_ is set.
    selectAllOnRelease_ = !focused_;
    repaint();
}

void EditBox::onDragMoved(DragHandler&, MouseEvent& event) {
    const std::int32_t index = characterAtLocalPoint(fromWindow(event.position()));
    if (index >= 0 && index != caret_) {
        moveCaret(index, true);
        selectAllOnRelease_ = false;
    }
}

void EditBox::onDragReleased(DragHandler&, MouseEvent&) {
    if (selectOnFocus_ && selectAllOnRelease_) {
        selectAll();
    }
    selectAllOnRelease_ = false;
}

void EditBox::onDoubleClick(MouseEvent& event) {
    if (event.button() != MouseEvent::kLeft) {
        return;
    }
    selectAll();
    // Everything is selected already, so a pending selection on release is cancelled.
    selectAllOnRelease_ = false;
    repaint();
    markHandled(event);
}

// --- Properties ---

void EditBox::setSelectOnFocus(bool value) {
    // These setters hand the value to setProperty under the field's address. update() reacts to
    // the fields that affect layout or the enabled state; the key and selection options are simply
    // read when an event arrives.
    setProperty(selectOnFocus_, value);
}
void EditBox::setSelectionStopCharacter(std::int32_t character) {
    setProperty(selectionStopCharacter_, character);
}
void EditBox::setMultiline(bool value) {
    setProperty(multiline_, value);
}
void EditBox::setVertical(bool value) {
    setProperty(vertical_, value);
}
void EditBox::setWrapMode(std::uint8_t mode) {
    setProperty(wrapMode_, mode);
}
void EditBox::setMinLines(std::int32_t lines) {
    setProperty(minLines_, lines);
}
void EditBox::setMinColumns(std::int32_t columns) {
    setProperty(minColumns_, columns);
}
void EditBox::setDisabledKeys(std::int32_t keys) {
    setProperty(disabledKeys_, keys);
}
void EditBox::setEnabled(bool value) {
    setProperty(enabled_, value);
}
void EditBox::setGrowWithText(bool value) {
    setProperty(growWithText_, value);
}
void EditBox::setMaxLength(std::int32_t length) {
    setProperty(maxLength_, length);
}
void EditBox::setConsumeArrowKeys(bool value) {
    setProperty(consumeArrowKeys_, value);
}

// --- Update and drawing ---

void EditBox::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    // The style key is checked too, so a box that is already disabled takes on a changed colour
    // matrix.
    if (changes.contains(&enabled_) || changes.contains(styleKey<styles::DisabledColorMatrix>())) {
        setMouseEnabled(enabled_);
        setFocusable(enabled_);
        if (enabled_) {
            clearLayerPaint();
        } else {
            gfx::Paint paint;
            paint.setColorFilter(styles().value<styles::DisabledColorMatrix>());
            setLayerPaint(paint);
        }
    }
    // The label's line count and width change with its text, so a new layout of it counts too.
    if (changes.contains(&growWithText_) || changes.contains(&minColumns_) || changes.contains(&minLines_) ||
        changes.contains(changeKeys::size) || changes.contains(&vertical_) ||
        changes.contains(&labelLaidOutKey_)) {
        const float leading = styles().value<styles::TextLeading>();
        const float m = measureText(font(), L"M");
        float t = 0;
        if (growWithText_) {
            const gfx::Size preferred = label_->preferredSize(true);
            t = vertical_ ? preferred.height : preferred.width;
        }
        const int n = std::max(label_->lineCount(), minLines_);
        // lineHeight() includes the leading, but none is needed below the last line. With a text
        // line height of 20 and a leading of 4, three lines take 3 * 24 - 4 = 68.
        const float lines = lineHeight() * float(n) - (label_->lineCount() > 0 ? leading : 0.0f);
        // The longer of the minimum columns, counted in widths of "M", and the text itself wins,
        // rounded up: 20 columns of 9.3 give 186, and a text of 190.2 gives 191.
        const float along = std::ceil(std::max(m * float(minColumns_), t));
        const float across = std::ceil(lines);
        if (vertical_) {
            setMinSize(across, along);
        } else {
            setMinSize(along, across);
        }
        setCenterOffset(label_->centerOffset());
    }
    if (changes.contains(&multiline_) || changes.contains(&wrapMode_)) {
        label_->setWrapMode(multiline_ ? wrapMode_ : Label::kWrapNone);
    }
    if (changes.contains(&vertical_)) {
        label_->setVertical(vertical_);
    }
    if (changes.contains(&scrollerKey_)) {
        keepCaretInView(changes);
    }
}

void EditBox::draw(gfx::Canvas& canvas) {
    const float lh = lineHeight();
    const gfx::Font textFont = label_->font();
    gfx::Paint selectionPaint = textPaint();
    const gfx::Color selectionColor = styles().value<styles::SelectionBackgroundColor>();
    if (selectionColor != 0) {
        selectionPaint.setColor(selectionColor);
    } else {
        selectionPaint.setAlpha(48);
    }
    gfx::Paint caretPaint = textPaint();
    caretPaint.setStyle(gfx::Paint::Style::Stroke);
    caretPaint.setStrokeWidth(1);
    caretPaint.setAntiAlias(false);
    const bool showCaret = caretVisible();

    const Edges& pad = padding();
    const std::wstring& shown = label_->displayText();
    const int lineCount = label_->lineCount();
    const float bottom = size().height - pad.bottom;
    auto widthOf = [&](std::int32_t from, std::int32_t count) {
        return count <= 0 ? 0.0f : measureText(textFont, shown.data() + from, std::size_t(count));
    };
    // Each line is measured from its own first character, so a selection over several lines
    // becomes one rectangle per line.
    for (int i = 0; i < lineCount; ++i) {
        const std::int32_t s = label_->charactersBeforeLine(unsigned(i));
        const std::int32_t e = s + label_->lineLength(i);
        const float top = (vertical_ ? pad.left : pad.top) + float(i) * lh;
        if (selectionStart_ != selectionEnd_ && selectionStart_ <= e && selectionEnd_ >= s) {
            // Both ends are cut to the line: for a line from 10 to 20 and a selection from 15 to
            // 30, the rectangle runs from the width of 5 characters to that of all 10.
            const float wa = widthOf(s, std::max(selectionStart_, s) - s);
            const float wb = widthOf(s, std::min(selectionEnd_, e) - s);
            if (vertical_) {
                canvas.drawRect(gfx::Rect::makeLTRB(top, bottom - wb, top + lh, bottom - wa), selectionPaint);
            } else {
                canvas.drawRect(gfx::Rect::makeLTRB(pad.left + wa, top, pad.left + wb, top + lh),
                                selectionPaint);
            }
        }
        // An index shared by the end of one line and the start of the next is drawn on the next
        // line, so the caret appears once; the last line also accepts its own end.
        const bool caretHere = (s <= caret_ && caret_ < e) || (caret_ == e && i == lineCount - 1);
        if (caretHere && showCaret) {
            const float w = widthOf(s, caret_ - s);
            if (vertical_) {
                const float y = bottom - w - 0.5f;
                canvas.drawLine({top, y}, {top + lh, y}, caretPaint);
            } else {
                // The half unit puts the 1 wide stroke on the middle of a pixel column when x is
                // otherwise whole, instead of across two columns.
                const float x = pad.left + w + 0.5f;
                canvas.drawLine({x, top}, {x, top + lh}, caretPaint);
            }
        }
    }
}

}  // namespace qm
