// Label drawing and link handling.
#include <string>

#include "sdk/src/common/util/clock.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/canvas.h"
#include "ui/widgets/label.h"

namespace qm {

namespace {

// The 1 x 1 square at p meets the box.
bool hits(const gfx::Rect& box, gfx::Point p) {
    // Strict comparisons mean that touching edges do not count and an empty box is never hit. For
    // a box from 10 to 20, p.x = 9.5 gives 10 < 10.5 and hits, while p.x = 9 gives 10 < 10 and
    // misses.
    return std::max(p.x, box.left) < std::min(p.x + 1, box.right) &&
           std::max(p.y, box.top) < std::min(p.y + 1, box.bottom);
}

}  // namespace

void Label::draw(gfx::Canvas& canvas) {
    gfx::Paint paint = textPaint();
    gfx::Font textFont = font();
    const gfx::FontMetrics metrics = textFont.getMetrics();
    paint.setStrokeWidth(metrics.underlineValid ? metrics.underlineThickness : 1.0f);

    const gfx::Color textColor = paint.color();
    const gfx::Color linkStyle = styles().value<styles::TextColorLink>();
    // A link colour of 0 counts as unset, so links then take the text colour.
    const gfx::Color linkColor = linkStyle == 0 ? textColor : linkStyle;
    const gfx::Color hoverColor = styles().value<styles::TextColorHover>();
    const bool underlineAll = styles().value<styles::TextUnderline>();
    const std::int32_t linkUnderline = styles().value<styles::TextLinkUnderline>();
    const float baseLine = styles().value<styles::TextBaseLine>();

    canvas.save();
    // The half turn swings the box to negative coordinates, and moving the origin to the far
    // corner first brings it back: (0, 0) lands on (width, height). Coming before the vertical
    // turn, it flips the finished vertical text as a whole.
    if (upsideDown_) {
        canvas.translate(size().width, size().height);
        canvas.rotate(-180);
    }
    // Lines were laid out along x in both modes. Here x runs up from the bottom edge and y runs to
    // the right, which is why the layout starts vertical lines at the bottom padding and stacks
    // them from the left.
    if (vertical_) {
        canvas.translate(0, size().height);
        canvas.rotate(-90);
    }
    for (const LabelLine& line : lines_) {
        for (const LabelRun& run : line.runs) {
            const LabelSpan& span = line.spans[std::size_t(run.spanIndex)];
            const bool isLink = !span.link.empty();
            const bool hovered = span.hovered;
            paint.setColor(!isLink ? textColor : hovered ? hoverColor : linkColor);
            // Set for each run, since the font is shared by the whole loop. The layout measures
            // bold spans with the plain font, so boldness does not move the runs after them.
            textFont.setEmbolden(span.bold);
            const float y = run.box.top + baseLine;
            // Widened one character to one, as fitCharacters does, so run indices into the display
            // text hold.
            const std::u32string characters(displayText().begin() + run.start,
                                            displayText().begin() + run.start + run.length);
            canvas.drawSimpleText(characters, run.box.left, y, textFont, paint);
            if (run.truncated) {
                canvas.drawSimpleText(U"\u2026", run.box.right, y, textFont, paint);
            }
            // Link underline style 0 underlines links at all times and 1 only under the mouse;
            // with other values a link is underlined only if its span or the whole label is.
            const bool underline = span.underline || underlineAll || (isLink && linkUnderline == 0) ||
                                   (isLink && linkUnderline == 1 && hovered);
            if (underline) {
                paint.setStyle(gfx::Paint::Style::Stroke);
                canvas.drawLine({run.box.left, y + 1.5f}, {run.box.right, y + 1.5f}, paint);
                // The next run's text uses the same paint and must be filled, not outlined.
                paint.setStyle(gfx::Paint::Style::Fill);
            }
        }
    }
    canvas.restore();
}

void Label::onMouseMove(MouseEvent& event) {
    lastMouseMoveTime_ = currentTimeMillis();
    const gfx::Point p = event.localPosition();
    bool changed = false;
    bool overLink = false;
    // The hover flag sits in each line's own copy of a span, so a link wrapped over two lines
    // lights up only on the line under the mouse, and a new layout starts with no hover.
    for (LabelLine& line : lines_) {
        for (const LabelRun& run : line.runs) {
            const bool hit = hits(run.box, p);
            LabelSpan& span = line.spans[std::size_t(run.spanIndex)];
            if (hit != span.hovered) {
                span.hovered = hit;
                changed = true;
            }
            if (hit) {
                overLink = !span.link.empty();
            }
        }
    }
    if (!changed) {
        return;
    }
    const MouseCursor cursor =
        MouseCursor::getSystemCursor(overLink ? SystemMouseCursor::PointingHand : SystemMouseCursor::Arrow);
    if (styles().set<styles::MouseCursor>(cursor)) {
        invalidate(styleKey<styles::MouseCursor>());
        invalidate(stylesKey());
    }
    repaint();
}

void Label::onMouseLeave(MouseEvent& /*event*/) {
    closeToolTip();
    bool cleared = false;
    for (LabelLine& line : lines_) {
        for (LabelSpan& span : line.spans) {
            cleared = cleared || span.hovered;
            span.hovered = false;
        }
    }
    if (cleared) {
        repaint();
    }
}

// The indices point into lines_ and hold only until the next layout, which also resets
// pressedLink_.
std::optional<Label::RunRef> Label::linkRunAt(gfx::Point p) const {
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        const LabelLine& line = lines_[l];
        for (std::size_t r = 0; r < line.runs.size(); ++r) {
            const LabelRun& run = line.runs[r];
            if (!line.spans[std::size_t(run.spanIndex)].link.empty() && hits(run.box, p)) {
                return RunRef{l, r};
            }
        }
    }
    return std::nullopt;
}

void Label::onMouseButton(MouseEvent& event) {
    closeToolTip();
    if (event.button() != MouseEvent::kLeft) {
        return;
    }
    const std::optional<RunRef> at = linkRunAt(event.localPosition());
    if (event.kind() == MouseEvent::kButtonDown) {
        if (at) {
            pressedLink_ = at;
            event.handled = true;
        }
        return;
    }
    if (at) {
        // A release that ends a press on a link is consumed even over a different link, though
        // only the same run counts as a click.
        if (pressedLink_) {
            event.handled = true;
        }
        // Line and run must both match: pressing a wrapped link on one line and releasing on its
        // next is no click. Without an earlier press the optional is empty and never equals a hit.
        const bool same = pressedLink_ == at;
        pressedLink_.reset();
        if (same) {
            const LabelLine& line = lines_[at->line];
            // Copied because a handler that lays the label out again clears lines_, and the span
            // with it.
            const std::wstring name = line.spans[std::size_t(line.runs[at->run].spanIndex)].link;
            linkClicked.emit(*this, name);
        }
        return;
    }
    // Releasing away from links drops the press, so a later release over that link cannot complete
    // it.
    pressedLink_.reset();
}

}  // namespace qm
