/*
 * Builds the shared text presets once, during static initialisation. The sans presets all start
 * from makeBody() and differ only in their four metrics, while the monospace one is put together
 * on its own. Code that runs during the static initialisation of another source file cannot count
 * on them being constructed yet.
 */
#include "ui/widgets/text_styles.h"

#include "ui/core/style_tags.h"

namespace qm {

namespace {

// The presets below fill this by position, so the order of the fields must not change.
struct Metrics {
    float size;
    float baseLine;
    float capLine;
    float lineHeight;
};

StyleCollection makeBody() {
    StyleCollection made;
    made.set<styles::TextTypeFace>(L"Sans");
    made.set<styles::TextWeight>(1);
    made.set<styles::TextSize>(12);
    made.set<styles::TextBaseLine>(12);
    made.set<styles::TextCapLine>(4);
    made.set<styles::TextLineHeight>(15);
    return made;
}

// The body preset with the four metrics replaced.
StyleCollection makeFromBody(Metrics m) {
    StyleCollection made;
    // Merged first, so that the four values set afterwards replace the body's, while its family
    // and weight remain.
    made.merge(makeBody());
    made.set<styles::TextSize>(m.size);
    made.set<styles::TextBaseLine>(m.baseLine);
    made.set<styles::TextCapLine>(m.capLine);
    made.set<styles::TextLineHeight>(m.lineHeight);
    return made;
}

// Unlike the other presets, this one holds no weight.
StyleCollection makeMonospace() {
    StyleCollection made;
    made.set<styles::TextTypeFace>(L"Lucida Console");
    made.set<styles::TextSize>(12);
    made.set<styles::TextBaseLine>(11);
    made.set<styles::TextCapLine>(4);
    made.set<styles::TextLineHeight>(13);
    return made;
}

}  // namespace

const StyleCollection bodyTextStyle = makeBody();
const StyleCollection tinyTextStyle = makeFromBody({7, 7, 2, 9});
const StyleCollection smallTextStyle = makeFromBody({9, 10, 3, 12});
const StyleCollection compactTextStyle = makeFromBody({11, 11, 4, 13});
const StyleCollection mediumTextStyle = makeFromBody({15, 16, 5, 20});
const StyleCollection largeTextStyle = makeFromBody({19, 19, 5, 23});
// A line height of 27 equals TextButton's reference, so a button with this value keeps its plain
// icon scale.
const StyleCollection extraLargeTextStyle = makeFromBody({22, 22, 6, 27});
const StyleCollection monospaceTextStyle = makeMonospace();

}  // namespace qm
