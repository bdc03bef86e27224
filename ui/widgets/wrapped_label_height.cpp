/*
 * Works out a label's height by counting wrapped lines and repeating the label's arithmetic, or by
 * a real layout of the probe where counting does not apply. refresh() stores the font, line pitch,
 * leading and style check that counting uses, so it has to run before the measurements.
 */
#include "ui/widgets/wrapped_label_height.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"

namespace qm {

void WrappedLabelHeight::refresh() {
    // Styles reach the probe at once, its font only in its own update.
    probe_.processChanges();
    wrap_.setFont(probe_.font());
    const StyleCollection& styles = probe_.styles();
    leading_ = styles.value<styles::TextLeading>();
    pitch_ = styles.value<styles::TextLineHeight>() + leading_;
    plainStyles_ = styles.value<styles::TextCase>() == 0 && !probe_.vertical() &&
                   probe_.wrapMode() == Label::kWrapWord && probe_.textAlignment() != Label::kAlignTextFit;
}

bool WrappedLabelHeight::hasRoom(float width) const {
    return width - probe_.padding().left - probe_.padding().right > 0;
}

bool WrappedLabelHeight::countable(std::wstring_view text) const {
    // A line feed would start another paragraph, and with mark-up on '[' may start a tag; either
    // sends the text to the probe.
    return plainStyles_ && text.find(L'\n') == std::wstring_view::npos &&
           (!probe_.markupEnabled() || text.find(L'[') == std::wstring_view::npos);
}

float WrappedLabelHeight::height(std::wstring_view text, float width) {
    const Edges& pad = probe_.padding();
    if (!countable(text)) {
        // The probe keeps this text and width afterwards.
        probe_.setText(std::wstring(text));
        probe_.setSize({width, probe_.size().height});
        probe_.rebuildParagraphs();
        return probe_.preferredSize(true).height;
    }
    return heightOfLines(wrap_.lineCount(text, width - pad.left - pad.right));
}

bool WrappedLabelHeight::countsInPieces() const {
    return plainStyles_ && !probe_.markupEnabled();
}

float WrappedLabelHeight::height(const PlainTextWrap::Pieces& next, float width) {
    const Edges& pad = probe_.padding();
    return heightOfLines(wrap_.lineCount(next, width - pad.left - pad.right));
}

float WrappedLabelHeight::heightOfLines(int lines) const {
    const Edges& pad = probe_.padding();
    // The label's own sum, line by line, and its own rounding.
    float lineTop = pad.top;
    for (int i = 0; i < lines; ++i) {
        lineTop += pitch_;
    }
    // Each line added the leading, so the last one's is taken off: top 4, pitch 20, leading 2 and
    // three lines give 64 - 2 = 62, before the bottom padding.
    const float textHeight = std::ceil(lineTop - leading_);
    if (probe_.fixedSize().height >= 0) {
        return probe_.fixedSize().height;
    }
    const float least = std::max(probe_.minSize().height, pad.top + pad.bottom);
    // The minimum is applied last, so it wins over a smaller maximum.
    return std::max(std::min(textHeight + pad.bottom, probe_.maxSize().height), least);
}

}  // namespace qm
