// WrappedLabelHeight: the height a label asks for with a given text and width, found without giving
// the label that text. It measures with a probe label configured like the ones it stands for: plain
// text (mark-up off, or no '[' in it) is counted with PlainTextWrap; any other text is laid out
// once in the probe.
#pragma once

#include <string_view>

#include "ui/widgets/plain_text_wrap.h"

namespace qm {

class Label;

class WrappedLabelHeight {
  public:
    // The probe must stay alive while this is used, and inherit the styles of the labels it stands
    // for (a collapsed child beside them does).
    explicit WrappedLabelHeight(Label& probe) : probe_(probe) {}

    // Brings the probe up to date and reads its font and text styles again; call before measuring a
    // batch.
    void refresh();

    // Whether a label `width` wide has room between its paddings: without it, every text stays one
    // line per paragraph.
    bool hasRoom(float width) const;

    // The label's preferred height with this text (one paragraph, no line feed) when it is `width`
    // wide.
    float height(std::wstring_view text, float width);

    // Whether any text without a line feed is counted, whatever characters it holds: then a long
    // paragraph can be measured in pieces.
    bool countsInPieces() const;
    // The same height for a paragraph (no line feed) handed over in pieces; only when
    // countsInPieces().
    float height(const PlainTextWrap::Pieces& next, float width);

  private:
    bool countable(std::wstring_view text) const;
    float heightOfLines(int lines) const;

    Label& probe_;
    PlainTextWrap wrap_;
    float pitch_ = 0;
    float leading_ = 0;
    bool plainStyles_ = false;
};

}  // namespace qm
