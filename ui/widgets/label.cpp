#include "ui/widgets/label.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/process_locale.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/label_markup.h"

namespace qm {

namespace {

constexpr wchar_t kEllipsis[] = L"\u2026";

// Only the styles that the layout reads lay the text out again: the pointing-hand cursor that a
// hovered link sets is a style too, and a layout would drop the hover it was set for.
bool textStylesChangedIn(const ChangeSet& changes) {
    const ChangeKey keys[] = {
        styleKey<styles::TextTypeFace>(),   styleKey<styles::TextWeight>(),
        styleKey<styles::TextSize>(),       styleKey<styles::TextItalic>(),
        styleKey<styles::TextLineHeight>(), styleKey<styles::TextBaseLine>(),
        styleKey<styles::TextCapLine>(),    styleKey<styles::TextLeading>(),
    };
    for (const ChangeKey key : keys) {
        if (changes.contains(key)) {
            return true;
        }
    }
    return false;
}

float boxWidth(const gfx::Rect& bounds) {
    return bounds.isEmpty() ? 0.0f : bounds.right - bounds.left;
}

}  // namespace

Label::Label() : handlerToken_(boost::make_shared<const int>(0)) {
    setPaintMargin(2);
    setCached(true);
    setMouseEnabled(false);
    mouseEvents(MouseEvent::kMove, kBubblePhase).then(handlerToken_, this, &Label::onMouseMove);
    mouseEvents(MouseEvent::kLeave, kBubblePhase).then(handlerToken_, this, &Label::onMouseLeave);
    mouseEvents(MouseEvent::kButtonDown, kBubblePhase).then(handlerToken_, this, &Label::onMouseButton);
    mouseEvents(MouseEvent::kButtonUp, kBubblePhase).then(handlerToken_, this, &Label::onMouseButton);
    mouseEvents(MouseEvent::kEnter, kBubblePhase).then(handlerToken_, this, &Label::onMouseEnter);
    ticked.then(handlerToken_, this, &Label::onTick);
    detached.then(handlerToken_, this, &Label::onDetached);
}

void Label::setText(const std::wstring& text) {
    if (text == text_) {
        removeBinding(&text_);
        return;
    }
    setText(std::wstring(text));
}

void Label::setText(std::wstring&& text) {
    removeBinding(&text_);
    if (text == text_) {
        return;
    }
    if (displayIsText_) {
        // The lines index the shown text until the next parse: it moves aside, uncopied.
        displayText_ = std::move(text_);
        displayIsText_ = false;
    }
    text_ = std::move(text);
    invalidate(&text_);
    repaint();
}

void Label::setTextAlignment(std::int32_t alignment) {
    setProperty(textAlignment_, alignment);
}

void Label::setWrapMode(std::int32_t mode) {
    setProperty(wrapMode_, mode);
}

void Label::setVertical(bool vertical) {
    setProperty(vertical_, vertical);
}

void Label::setMarkupEnabled(bool enabled) {
    setProperty(markupEnabled_, enabled);
}

void Label::setUpsideDown(bool upsideDown) {
    setProperty(upsideDown_, upsideDown);
}

void Label::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    // Colours and underlines only change the drawing; the cached layer must be painted again.
    const ChangeKey drawnKeys[] = {styleKey<styles::TextColor>(), styleKey<styles::TextColorLink>(),
                                   styleKey<styles::TextColorHover>(), styleKey<styles::TextUnderline>(),
                                   styleKey<styles::TextLinkUnderline>()};
    for (const ChangeKey key : drawnKeys) {
        if (changes.contains(key)) {
            repaint();
            break;
        }
    }
    if (changes.contains(&text_) || changes.contains(&markupEnabled_) ||
        changes.contains(styleKey<styles::TextCase>())) {
        rebuildParagraphs();
        return;  // a re-parse lays out again
    }
    if (changes.contains(&textAlignment_) || changes.contains(&wrapMode_) || changes.contains(&vertical_) ||
        textStylesChangedIn(changes) ||
        (changes.contains(changeKeys::size) && layoutFollowsSize() && boxChangedSinceLayout()) ||
        padding() != laidOutPadding_ ||
        changes.contains(&horizontalAlignment()) || changes.contains(&maxSize())) {
        layoutText();
        repaint();
    }
}

bool Label::boxChangedSinceLayout() const {
    return (vertical_ ? size().height : size().width) != laidOutAlong_ || padding() != laidOutPadding_;
}

bool Label::layoutFollowsSize() const {
    // Unwrapped text placed at the start is laid out the same in any box: an edit box whose label
    // grows with a long text then lays it out once.
    return wrapMode_ != kWrapNone || textAlignment_ == kAlignTextCenter || textAlignment_ == kAlignTextEnd;
}

// --- Mark-up ---

void Label::rebuildParagraphs() {
    const std::int32_t textCase = styles().value<styles::TextCase>();
    displayIsText_ =
        !markupEnabled_ && textCase != 1 && textCase != 2 && text_.find(L"\r\n") == std::wstring::npos;
    if (displayIsText_) {
        std::wstring().swap(displayText_);
    } else {
        displayText_.clear();
        displayText_.reserve(text_.size());
    }
    pressedLink_.reset();
    paragraphs_.clear();

    std::size_t begin = 0;
    for (;;) {
        const std::size_t feed = text_.find(L'\n', begin);
        const std::size_t end = feed == std::wstring::npos ? text_.size() : feed + 1;
        LabelLine paragraph;
        paragraph.start = std::int64_t(displayIsText_ ? begin : displayText_.size());
        parseMarkup(begin, end, paragraph);
        paragraphs_.push_back(std::move(paragraph));
        if (feed == std::wstring::npos) {
            break;
        }
        begin = end;
    }

    // One character to one, so span indices hold.
    if (textCase == 1 || textCase == 2) {
        for (wchar_t& c : displayText_) {
            c = textCase == 1 ? toUpper(c) : toLower(c);
        }
    }

    const bool hasLink = std::any_of(paragraphs_.begin(), paragraphs_.end(), [](const LabelLine& p) {
        return std::any_of(p.spans.begin(), p.spans.end(),
                           [](const LabelSpan& s) { return !s.link.empty(); });
    });
    if (hasLink) {
        setMouseEnabled(true);
    }

    layoutText();
    repaint();
}

void Label::appendSpan(LabelSpan span, std::wstring_view characters, LabelLine& paragraph) {
    span.start = std::int64_t(displayText_.size());
    if (markupEnabled_) {
        // Escaped characters are shown without their escape.
        for (std::size_t i = 0; i < characters.size(); ++i) {
            if (characters[i] == kMarkupEscape && i + 1 < characters.size() &&
                isMarkupSpecial(characters[i + 1])) {
                ++i;
            }
            displayText_ += characters[i];
        }
    } else {
        displayText_.append(characters);
    }
    // A carriage return before the line feed belongs to the line break: drawn, it is a missing glyph.
    if (characters.ends_with(L"\r\n")) {
        displayText_.erase(displayText_.size() - 2, 1);
    }
    span.length = std::int64_t(displayText_.size()) - span.start;
    paragraph.count += span.length;
    paragraph.spans.push_back(std::move(span));
}

void Label::parseMarkup(std::size_t begin, std::size_t end, LabelLine& paragraph) {
    const std::wstring_view text(text_);
    if (!markupEnabled_) {
        if (begin < end && displayIsText_) {
            LabelSpan span;
            span.start = std::int64_t(begin);
            span.length = std::int64_t(end - begin);
            paragraph.count += span.length;
            paragraph.spans.push_back(std::move(span));
        } else if (begin < end) {
            appendSpan({}, text.substr(begin, end - begin), paragraph);
        }
        return;
    }
    // An escape and the character it makes plain are one step.
    const auto next = [&](std::size_t at) {
        return text[at] == kMarkupEscape && at + 1 < end && isMarkupSpecial(text[at + 1]) ? at + 2 : at + 1;
    };
    // The first unescaped c at or after from, or end. Asked with a from that never decreases, and
    // searching on from the last answer only once from has passed it, each search reads any
    // character at most once: the whole paragraph is parsed in linear time.
    const auto first = [&](wchar_t c, std::size_t& found, std::size_t from) {
        if (found >= from && found != std::wstring_view::npos) {
            return found;
        }
        found = from;
        while (found < end && text[found] != c) {
            found = next(found);
        }
        return found;
    };
    std::size_t barFound = std::wstring_view::npos;
    std::size_t closeFound = std::wstring_view::npos;
    std::size_t runStart = begin;
    std::size_t i = begin;
    while (i < end) {
        if (text[i] != L'[') {
            i = next(i);
            continue;
        }
        // Without a '|' and then a ']' after this '[', no later '[' has them either.
        const std::size_t bar = first(L'|', barFound, i + 1);
        if (bar >= end) {
            break;
        }
        const std::size_t close = first(L']', closeFound, bar + 1);
        if (close >= end) {
            break;
        }
        // Plain text before a span stays one span, however many '[' it holds.
        if (runStart < i) {
            appendSpan({}, text.substr(runStart, i - runStart), paragraph);
        }
        LabelSpan span;
        std::wstring format;
        for (std::size_t at = i + 1; at < bar; at = next(at)) {
            format += text[next(at) - 1];
        }
        parseSpanFormat(format, span);
        appendSpan(std::move(span), text.substr(bar + 1, close - bar - 1), paragraph);
        runStart = close + 1;
        i = close + 1;
    }
    if (runStart < end) {
        appendSpan({}, text.substr(runStart, end - runStart), paragraph);
    }
}

void Label::parseSpanFormat(std::wstring_view format, LabelSpan& span) {
    if (format == L"u") {
        span.underline = true;
    } else if (format == L"b") {
        span.bold = true;
    } else if (format.size() >= 3 && format.substr(0, 2) == L"c=") {
        span.link = std::wstring(format.substr(2));
    }
}

// --- Layout ---

std::size_t Label::fitCharacters(const gfx::Font& font, const wchar_t* characters, std::size_t count,
                                 float width) {
    // Converts and measures in chunks, only as far as the walk goes: they start small, since a narrow
    // box stops the walk after a few characters on every line.
    constexpr std::size_t kChunk = 64;
    std::array<char32_t, kChunk> chunk{};
    std::array<gfx::GlyphId, kChunk> glyphs{};
    std::array<float, kChunk> advances{};
    std::array<gfx::Rect, kChunk> bounds{};
    float sum = 0;
    std::size_t chunkSize = 8;
    for (std::size_t at = 0; at < count; at += chunkSize, chunkSize = std::min(kChunk, chunkSize * 2)) {
        const std::size_t n = std::min(chunkSize, count - at);
        std::copy(characters + at, characters + at + n, chunk.begin());
        font.textToGlyphs(std::u32string_view(chunk.data(), n), glyphs);
        font.getWidthsBounds(std::span<const gfx::GlyphId>(glyphs.data(), n),
                             std::span<float>(advances.data(), n), std::span<gfx::Rect>(bounds.data(), n));
        for (std::size_t k = 0; k < n; ++k) {
            if (bounds[k].right + sum > width) {
                const std::size_t i = at + k;
                return i >= 2 ? i - 1 : 0;
            }
            sum += advances[k];
        }
    }
    return count;
}

std::int64_t Label::wrappedLineEnd(const gfx::Font& font, std::int64_t start, std::int64_t end,
                                   float available) const {
    const std::wstring& shown = displayText();
    const std::int64_t visibleEnd = end > start && shown[std::size_t(end - 1)] == L'\n' ? end - 1 : end;
    const std::int64_t visible = visibleEnd - start;
    const auto n = std::int64_t(fitCharacters(font, shown.data() + start, std::size_t(visible), available));
    if (n >= visible) {
        return end;
    }
    // The first character that does not fit may itself be the break. Spaces that open the line are
    // its indent, not a break: a word too long for any line starts beside them.
    std::int64_t indentEnd = start;
    while (indentEnd < start + n &&
           wordBreakCharacters_.find(shown[std::size_t(indentEnd)]) != std::wstring::npos) {
        ++indentEnd;
    }
    for (std::int64_t j = start + n; j > indentEnd; --j) {
        if (wordBreakCharacters_.find(shown[std::size_t(j)]) != std::wstring::npos) {
            return j + 1;
        }
    }
    return start + std::max<std::int64_t>(n, 1);
}

float Label::pitch() const {
    return styles().value<styles::TextLineHeight>() + styles().value<styles::TextLeading>();
}

void Label::layoutText() {
    const gfx::Font textFont = font();
    const float lineHeight = styles().value<styles::TextLineHeight>();
    const float baseLine = styles().value<styles::TextBaseLine>();
    const float capLine = styles().value<styles::TextCapLine>();
    const float leading = styles().value<styles::TextLeading>();
    const float linePitch = lineHeight + leading;
    const float ellipsisWidth = wrapMode_ == kWrapEllipsis ? measureText(textFont, kEllipsis) : 0.0f;

    const Edges& pad = padding();
    const float reference = textAlignment_ == kAlignTextFit ? (vertical_ ? maxSize().height : maxSize().width)
                                                            : (vertical_ ? size().height : size().width);
    const float available = vertical_ ? reference - pad.bottom - pad.top : reference - pad.left - pad.right;
    float lineTop = vertical_ ? pad.left : pad.top;

    laidOutAlong_ = vertical_ ? size().height : size().width;
    laidOutPadding_ = pad;
    lines_.clear();
    pressedLink_.reset();
    truncated_ = false;
    float widest = 0;
    // Before its box arrives a word-wrapped label keeps each paragraph on one line: breaking at every
    // character costs a line per character and is replaced as soon as the box is given.
    const bool wrapWords = wrapMode_ == kWrapWord && available > 0;

    if (!wrapWords) {
        lines_.reserve(paragraphs_.size());
    }
    for (const LabelLine& paragraph : paragraphs_) {
        LabelLine line;
        line.start = paragraph.start;
        if (!wrapWords) {
            // The paragraph is one line, with one run per span: its lists are made once at their size,
            // not regrown record by record (which, for a long text of many spans, costs more per span
            // the more there are: every regrowth is fresh memory).
            line.spans.reserve(paragraph.spans.size());
            line.runs.reserve(paragraph.spans.size());
        }
        // Word wrap ends each line where the paragraph's characters allow, whatever spans they lie
        // in: a word whose style changes inside it, or next to it, stays whole.
        const std::int64_t paragraphEnd = paragraph.start + paragraph.count;
        std::int64_t lineEnd = wrapWords ? wrappedLineEnd(textFont, line.start, paragraphEnd, available) : 0;
        float penX = 0;
        // A broken line counts as wide as the room, whatever its last advance.
        const auto breakLine = [&] {
            lineTop += linePitch;
            widest = std::max(widest, available);
            alignLine(line, penX);
            const std::int64_t nextStart = line.start + line.count;
            lines_.push_back(std::move(line));
            line = LabelLine();
            line.start = nextStart;
            penX = 0;
            lineEnd = wrappedLineEnd(textFont, nextStart, paragraphEnd, available);
        };
        for (const LabelSpan& span : paragraph.spans) {
            if (wrapWords && span.length > 0 && span.start == lineEnd && lineEnd < paragraphEnd) {
                breakLine();
            }
            line.spans.push_back(span);
            std::int64_t consumed = 0;
            do {
                const std::int64_t start = span.start + consumed;
                const std::int64_t remaining = span.length - consumed;
                const wchar_t* chars = displayText().data() + start;
                // A paragraph's line feed takes no room and goes with the last characters.
                const bool endsInFeed = remaining > 0 && chars[remaining - 1] == L'\n';
                const std::int64_t visible = remaining - (endsInFeed ? 1 : 0);
                auto fit = [&](float width) {
                    const auto n = std::int64_t(fitCharacters(textFont, chars, std::size_t(visible), width));
                    return n >= visible ? remaining : n;
                };
                std::int64_t n = remaining;
                bool cutByEllipsis = false;
                if (wrapWords) {
                    n = std::min(remaining, lineEnd - start);
                } else if (wrapMode_ == kWrapEllipsis) {
                    n = fit(available - penX);
                    if (n < remaining) {
                        n = fit(available - penX - ellipsisWidth);
                        cutByEllipsis = true;
                    }
                }

                const std::int64_t shown = n - (n > 0 && chars[n - 1] == L'\n' ? 1 : 0);
                gfx::Rect bounds;
                const float advance = measureText(textFont, chars, std::size_t(shown), &bounds);
                LabelRun run;
                run.start = start;
                run.box = gfx::Rect::makeLTRB(penX, lineTop, penX + boxWidth(bounds), lineTop + lineHeight);
                run.spanIndex = std::int32_t(line.spans.size() - 1);
                run.truncated = cutByEllipsis;
                // Any cut run counts, so a label whose earlier paragraph is cut still offers its text.
                truncated_ = truncated_ || cutByEllipsis;

                if (cutByEllipsis) {
                    run.length = n;
                    line.runs.push_back(run);
                    penX = available;
                    break;  // the paragraph stays one line; later spans give empty truncated runs
                }

                run.length = shown;
                line.runs.push_back(run);
                line.count += n;
                consumed += n;
                penX += advance;
                if (n < remaining) {
                    breakLine();
                    line.spans.push_back(span);
                }
            } while (consumed < span.length);
        }
        alignLine(line, penX);
        lines_.push_back(std::move(line));
        widest = std::max(widest, penX);
        lineTop += linePitch;
    }

    const float width = std::ceil(widest);
    const float height = std::ceil(lineTop - (lines_.empty() ? 0.0f : leading));
    if (width != textWidth_ || height != textHeight_) {
        textWidth_ = width;
        textHeight_ = height;
        invalidateParentLayout();
    }

    const float centre = (capLine - (lineHeight - baseLine)) * 0.5f;
    if (vertical_) {
        setCenterOffset(centre, 0);
    } else {
        setCenterOffset(0, centre);
    }
    laidOut.emit(*this);
}

void Label::alignLine(LabelLine& line, float penX) {
    const Edges& pad = padding();
    const float reference = vertical_ ? size().height : size().width;
    const float startPad = vertical_ ? pad.bottom : pad.left;
    const float endPad = vertical_ ? pad.top : pad.right;
    float offset = startPad;
    if (textAlignment_ == kAlignTextEnd) {
        offset = reference - endPad - penX;
    } else if (textAlignment_ == kAlignTextCenter) {
        offset = (reference - startPad - endPad - penX) * 0.5f + startPad;
    }
    for (LabelRun& run : line.runs) {
        run.box.left += offset;
        run.box.right += offset;
    }
}

gfx::Size Label::constrainSize(gfx::Size proposed) {
    const Edges& pad = padding();
    // Along the lines and across them; textHeight already holds the leading padding.
    const float along = vertical_ ? pad.bottom + pad.top + textWidth_ : pad.left + pad.right + textWidth_;
    const float across = vertical_ ? textHeight_ + pad.right : textHeight_ + pad.bottom;
    if (textAlignment_ == kAlignTextFit) {
        return vertical_ ? gfx::Size{across, std::min(maxSize().height, along)}
                         : gfx::Size{std::min(maxSize().width, along), across};
    }
    gfx::Size result = proposed;
    float& alongSize = vertical_ ? result.height : result.width;
    float& acrossSize = vertical_ ? result.width : result.height;
    acrossSize = std::max(acrossSize, across);
    if (wrapMode_ == kWrapNone) {
        alongSize = std::max(alongSize, along);
    }
    return UIComponent::constrainSize(result);
}

// --- Geometry queries ---

int Label::lineAtCharacter(int index) const {
    for (std::size_t i = 0; i + 1 < lines_.size(); ++i) {
        if (lines_[i + 1].start > index) {
            return int(i);
        }
    }
    return lines_.empty() ? 0 : int(lines_.size() - 1);
}

int Label::characterAtPoint(float x, float y) {
    if (y < 0) {
        return 0;
    }
    const float linePitch = pitch();
    const gfx::Font textFont = font();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (y < float(i) * linePitch || y > float(i + 1) * linePitch) {
            continue;
        }
        const LabelLine& line = lines_[i];
        const auto g = std::int64_t(
            fitCharacters(textFont, displayText().data() + line.start, std::size_t(line.count), x + 4));
        if (g == 0) {
            return int(line.start);
        }
        if (g == line.count && i + 1 != lines_.size()) {
            return int(line.start + line.count - 1);
        }
        return int(line.start + g);
    }
    return int(displayText().size());
}

gfx::Point Label::characterPosition(int index) {
    const std::int64_t at = std::clamp<std::int64_t>(index, 0, std::int64_t(displayText().size()));
    std::size_t lineIndex = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].start <= at) {
            lineIndex = i;
        }
    }
    const std::int64_t start = lines_.empty() ? 0 : std::min(lines_[lineIndex].start, at);
    const float x = measureText(font(), displayText().data() + start, std::size_t(at - start));
    return {x, float(lineIndex) * pitch()};
}

int Label::charactersBeforeLine(unsigned line) const {
    const std::size_t n = std::min<std::size_t>(line, lines_.size());
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += lines_[i].count;
    }
    return int(sum);
}

int Label::lineLength(int line) const {
    if (line < 0 || std::size_t(line) >= lines_.size()) {
        return 0;
    }
    return int(lines_[std::size_t(line)].count);
}

}  // namespace qm
