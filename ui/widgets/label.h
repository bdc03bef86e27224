// Label: the toolkit's text component. Turns its source text into paragraphs of styled spans (an
// inline mark-up for bold, underline and named links), lays them out into lines (wrapping,
// ellipsis, alignment, a vertical mode), draws them, and reports clicks on links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"
#include "ui/gfx/font.h"
#include "ui/widgets/label_line.h"
#include "ui/widgets/label_markup.h"
#include "ui/widgets/label_span.h"

namespace qm {

class Label : public UIComponent {
  public:
    // textAlignment
    static constexpr std::int32_t kAlignTextStart = 0;
    static constexpr std::int32_t kAlignTextCenter = 1;
    static constexpr std::int32_t kAlignTextEnd = 2;
    static constexpr std::int32_t kAlignTextFit = 3;
    // wrapMode
    static constexpr std::int32_t kWrapNone = 0;
    static constexpr std::int32_t kWrapWord = 1;
    static constexpr std::int32_t kWrapEllipsis = 2;

    EventSlot<Label&, const std::wstring&> linkClicked;
    // Emitted at the end of every layout.
    EventSlot<Label&> laidOut;

    Label();

    const std::wstring& text() const { return text_; }
    void setText(const std::wstring& text);
    // Takes the characters over: a long text is never held twice.
    void setText(std::wstring&& text);
    std::int32_t textAlignment() const { return textAlignment_; }
    void setTextAlignment(std::int32_t alignment);
    std::int32_t wrapMode() const { return wrapMode_; }
    void setWrapMode(std::int32_t mode);
    bool vertical() const { return vertical_; }
    void setVertical(bool vertical);
    bool markupEnabled() const { return markupEnabled_; }
    void setMarkupEnabled(bool enabled);
    bool upsideDown() const { return upsideDown_; }
    void setUpsideDown(bool upsideDown);

    void update(const ChangeSet& changes) override;
    gfx::Size constrainSize(gfx::Size proposed) override;
    void draw(gfx::Canvas& canvas) override;

    // The visible text: mark-up removed, case mapping applied, line feeds kept. Without mark-up,
    // case mapping or CR LF it is the text itself, kept once: a log line can be megabytes.
    const std::wstring& displayText() const { return displayIsText_ ? text_ : displayText_; }
    const std::vector<LabelLine>& paragraphs() const { return paragraphs_; }
    const std::vector<LabelLine>& lines() const { return lines_; }
    float textWidth() const { return textWidth_; }
    float textHeight() const { return textHeight_; }
    // Whether a run was cut by the ellipsis in the last layout.
    bool truncated() const { return truncated_; }

    // Opens the tool tip with the whole visible text when the label is truncated and none is open.
    void showToolTip();
    // The open tool tip's container in the root, or null.
    const UIComponent::Ptr& toolTip() const { return toolTip_; }

    void rebuildParagraphs();
    void layoutText();

    // Geometry in the text's own coordinates: the first line's top is 0, no padding, no alignment.
    int lineCount() const { return int(lines_.size()); }
    int lineAtCharacter(int index) const;
    int characterAtPoint(float x, float y);
    gfx::Point characterPosition(int index);
    int charactersBeforeLine(unsigned line) const;
    int lineLength(int line) const;

    // How many of the characters fit into width, one less than fit when any glyph stops the walk.
    static std::size_t fitCharacters(const gfx::Font& font, const wchar_t* characters, std::size_t count,
                                     float width);

  private:
    struct RunRef {
        std::size_t line;
        std::size_t run;
        bool operator==(const RunRef&) const = default;
    };

    void parseMarkup(std::size_t begin, std::size_t end, LabelLine& paragraph);
    static void parseSpanFormat(std::wstring_view format, LabelSpan& span);
    void appendSpan(LabelSpan span, std::wstring_view characters, LabelLine& paragraph);
    // Where word wrap ends the line that starts at `start` in the paragraph that ends at `end`: after
    // the last break character that fits, else (a word wider than the line) after what fits, at least
    // one character; `end` when the rest fits.
    std::int64_t wrappedLineEnd(const gfx::Font& font, std::int64_t start, std::int64_t end,
                                float available) const;
    void alignLine(LabelLine& line, float penX);
    float pitch() const;
    bool layoutFollowsSize() const;
    // Whether the size along the lines or the padding differs from the last layout's: the size
    // across the lines (the height the text itself asked for) never changes where they break.
    bool boxChangedSinceLayout() const;

    void onMouseMove(MouseEvent& event);
    void onMouseLeave(MouseEvent& event);
    void onMouseButton(MouseEvent& event);
    void onMouseEnter(MouseEvent& event);
    void onTick();
    void onDetached();
    void closeToolTip();
    std::optional<RunRef> linkRunAt(gfx::Point p) const;

    std::wstring text_;
    std::wstring wordBreakCharacters_ = L" ";
    std::int32_t textAlignment_ = kAlignTextFit;
    std::int32_t wrapMode_ = kWrapNone;
    bool markupEnabled_ = true;
    bool vertical_ = false;
    bool upsideDown_ = false;
    std::vector<LabelLine> paragraphs_;
    std::vector<LabelLine> lines_;
    std::optional<RunRef> pressedLink_;
    std::int64_t lastMouseMoveTime_ = 0;
    UIComponent::Ptr toolTip_;
    // Empty while displayIsText_.
    std::wstring displayText_;
    bool displayIsText_ = false;
    bool truncated_ = false;
    float textWidth_ = 0;
    float textHeight_ = 0;
    float laidOutAlong_ = -1;
    Edges laidOutPadding_;
    // Handlers on the label's own slots live as long as the label.
    boost::shared_ptr<const int> handlerToken_;
};

}  // namespace qm
