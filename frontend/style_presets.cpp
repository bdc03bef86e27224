/*
 * Builds the text presets by copying a shared base style, setting its weight to 0 and, for titles
 * and headings, replacing its metrics. The window style joins its colours and disabled look with
 * the same light text. Every call assembles a separate collection, so changing a result leaves the
 * shared base styles as they were.
 */
#include "frontend/style_presets.h"

#include "ui/core/style_tags.h"
#include "ui/widgets/text_styles.h"

namespace qm {
namespace {

struct Metrics {
    float size;
    float baseLine;
    float capLine;
    float lineHeight;
};

// A copy of the base in the light weight; the metrics replaced when given.
StyleCollection light(const StyleCollection& base, const Metrics* metrics = nullptr) {
    StyleCollection made;
    made.merge(base);
    // Set after the merge, so that this weight and the metrics below replace the base's values.
    made.set<styles::TextWeight>(0);
    if (metrics) {
        made.set<styles::TextSize>(metrics->size);
        made.set<styles::TextBaseLine>(metrics->baseLine);
        made.set<styles::TextCapLine>(metrics->capLine);
        made.set<styles::TextLineHeight>(metrics->lineHeight);
    }
    return made;
}

}  // namespace

StyleCollection titleTextStyle() {
    const Metrics metrics{33, 34, 9, 41};
    return light(extraLargeTextStyle, &metrics);
}

StyleCollection headingTextStyle() {
    const Metrics metrics{18, 18, 5, 22};
    return light(mediumTextStyle, &metrics);
}

StyleCollection largeHeadingTextStyle() {
    const Metrics metrics{20, 20, 5, 24};
    return light(mediumTextStyle, &metrics);
}

StyleCollection lightBodyTextStyle() {
    return light(bodyTextStyle);
}

StyleCollection lightTextStyle() {
    return light(mediumTextStyle);
}

StyleCollection linkTextStyle() {
    StyleCollection made = light(bodyTextStyle);
    made.set<styles::TextUnderline>(true);
    return made;
}

StyleCollection windowStyle() {
    gfx::ColorMatrix disabled;
    // Three equal rows give red, green and blue the same result, hence grey. The weights add up to
    // 0.5, so white (1, 1, 1) comes out as 0.5 in each channel.
    for (int row = 0; row < 3; ++row) {
        disabled.at(row, 0) = 0.15f;
        disabled.at(row, 1) = 0.295f;
        disabled.at(row, 2) = 0.055f;
        disabled.at(row, 3) = 0;
        disabled.at(row, 4) = 0;
    }
    disabled.at(3, 3) = 0.5f;
    StyleCollection made;
    made.set<styles::TextColor>(0xffffffff);
    made.set<styles::TextColorHover>(0xff969696);
    made.set<styles::MainBackgroundColor>(0xff8d8d8d);
    made.set<styles::EncoderColor>(0xffa4a4a4);
    made.set<styles::DisabledColorMatrix>(disabled);
    made.merge(lightTextStyle());
    return made;
}

}  // namespace qm
