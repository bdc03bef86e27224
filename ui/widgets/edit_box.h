// EditBox: the toolkit's text entry. A caret, a selection, keyboard editing, the clipboard and mouse
// placement over an inner Label that holds and lays out the text; single- or multi-line, optionally
// turned to read bottom to top, sized in character cells, and able to keep its caret in view inside
// a Scroller.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/drag_handler.h"
#include "ui/core/ui_component.h"

namespace qm {

class Label;
class Scroller;

class EditBox : public UIComponent {
  public:
    // disabledKeys: keys the box leaves to its parents.
    static constexpr std::int32_t kReturnKey = 1;
    static constexpr std::int32_t kTabKey = 2;
    static constexpr std::int32_t kEscapeKey = 4;
    static constexpr std::int32_t kUpDownKeys = 0x10;
    static constexpr std::int32_t kLeftRightKeys = 0x20;

    // After every text replacement and setText.
    EventSlot<EditBox&> changed;
    // Return in a single-line box.
    EventSlot<EditBox&> submitted;
    EventSlot<EditBox&> escaped;
    EventSlot<EditBox&> tabbed;

    EditBox();
    ~EditBox() override;

    // Caret and selection go to the end; fires changed unless the text is the same.
    void setText(const std::wstring& text);
    const std::wstring& text() const;
    // Inserts the clipboard's text in place of the selection.
    void paste();
    // The caret stays in view inside this scroller from now on; the previous one is let go.
    void setScroller(const boost::weak_ptr<Scroller>& scroller);
    boost::shared_ptr<Scroller> scroller() const { return scroller_.lock(); }

    void setSelectOnFocus(bool value);
    // With selectOnFocus, the selection made on focus ends before the last occurrence of this
    // character (0: everything is selected).
    void setSelectionStopCharacter(std::int32_t character);
    void setMultiline(bool value);
    void setVertical(bool value);
    // The label's wrap mode while multi-line (0 none, 1 words, 2 ellipsis).
    void setWrapMode(std::uint8_t mode);
    void setMinLines(std::int32_t lines);
    // In widths of "M".
    void setMinColumns(std::int32_t columns);
    void setDisabledKeys(std::int32_t keys);
    void setEnabled(bool value);
    void setGrowWithText(bool value);
    // -1: no limit.
    void setMaxLength(std::int32_t length);
    // An arrow key that moved nothing is still consumed.
    void setConsumeArrowKeys(bool value);

    bool selectOnFocus() const { return selectOnFocus_; }
    std::int32_t selectionStopCharacter() const { return selectionStopCharacter_; }
    bool multiline() const { return multiline_; }
    bool vertical() const { return vertical_; }
    std::uint8_t wrapMode() const { return wrapMode_; }
    std::int32_t minLines() const { return minLines_; }
    std::int32_t minColumns() const { return minColumns_; }
    std::int32_t disabledKeys() const { return disabledKeys_; }
    bool enabled() const { return enabled_; }
    bool growWithText() const { return growWithText_; }
    std::int32_t maxLength() const { return maxLength_; }
    bool consumeArrowKeys() const { return consumeArrowKeys_; }

    std::int32_t caret() const { return caret_; }
    std::int32_t selectionStart() const { return selectionStart_; }
    std::int32_t selectionEnd() const { return selectionEnd_; }
    bool isFocused() const { return focused_; }
    bool windowActive() const { return windowActive_; }
    // Focused, in an active window, and in the shown half of the blink period.
    bool caretVisible() const;
    const boost::shared_ptr<Label>& label() const { return label_; }

    // Moves the caret, extending the selection from its anchor when asked; true when anything moved.
    bool moveCaret(std::int32_t position, bool extend);
    // Replaces the selection (carriage returns and tabs removed); nothing when maxLength forbids it.
    void replaceSelection(std::wstring text);
    // Where the run of word or non-word-then-word characters from index in direction (+1, -1) ends.
    std::int32_t wordBoundary(std::int32_t index, int direction) const;

    void draw(gfx::Canvas& canvas) override;
    void tick() override;
    void update(const ChangeSet& changes) override;

  private:
    void onKeyDown(KeyEvent& event);
    void onCharacter(KeyEvent& event);
    void onFocus(FocusEvent& event);
    void onDoubleClick(MouseEvent& event);
    void onDragPressed(DragHandler& handler, MouseEvent& event);
    void onDragMoved(DragHandler& handler, MouseEvent& event);
    void onDragReleased(DragHandler& handler, MouseEvent& event);
    void onAttached(UIComponent& component, boost::shared_ptr<UI> ui);
    void onDetached(UIComponent& component, boost::shared_ptr<UI> ui);
    void onScrollerResized();

    void resetBlink();
    void selectAll();
    std::int32_t textLength() const;
    // A point of the box in the label's text coordinates (the vertical mode turned back).
    std::int32_t characterAtLocalPoint(gfx::Point local);
    std::int32_t verticalTarget(int direction);
    float lineHeight() const;
    // Asks the scroller to show the caret once the label is laid out.
    void keepCaretInView(const ChangeSet& changes);

    bool selectOnFocus_ = false;
    std::int32_t selectionStopCharacter_ = 0;
    bool multiline_ = true;
    bool vertical_ = false;
    std::uint8_t wrapMode_ = 0;
    std::int32_t minLines_ = 1;
    std::int32_t minColumns_ = 1;
    std::int32_t disabledKeys_ = 0;
    bool enabled_ = true;
    bool growWithText_ = false;
    std::int32_t maxLength_ = -1;
    bool consumeArrowKeys_ = true;
    std::int32_t caret_ = 0;
    std::int32_t selectionStart_ = 0;
    std::int32_t selectionEnd_ = 0;
    std::int64_t lastTickTime_ = 0;
    std::int64_t blinkTime_ = 0;
    bool focused_ = true;
    bool selectAllOnRelease_ = false;
    bool windowActive_ = true;
    boost::weak_ptr<Scroller> scroller_;
    DragHandler dragHandler_;
    boost::shared_ptr<Label> label_;
    // Change keys of their own: the caret's place in the scroller, and a new layout of the label.
    char scrollerKey_ = 0;
    char labelLaidOutKey_ = 0;
    // Handlers on the box's own slots and children live as long as the box; those on the UI and
    // the scroller as long as the attachment and the binding.
    boost::shared_ptr<const int> handlerToken_;
    boost::shared_ptr<const int> uiToken_;
    boost::shared_ptr<const int> scrollerToken_;
};

}  // namespace qm
