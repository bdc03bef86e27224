/*
 * Places every label at a fixed spot on a 320 x 250 page. A table drives the left column: each row
 * gives a text, an alignment, a wrap mode and a preset, and the loop turns it into one label below
 * the last. Two further labels, built by hand to the right of that column, show the vertical and
 * upside-down modes.
 */
#include "tools/widget_gallery/labels_page.h"

#include <string>

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_styles.h"

namespace qm::gallery {

UIComponent::Ptr makeLabelsPage() {
    auto page = boost::make_shared<UIComponent>();
    page->setFixedSize(320, 250);
    page->backgroundColor = 0xFF202428;
    struct Row {
        std::wstring text;
        std::int32_t alignment;
        std::int32_t wrap;
        const StyleCollection* preset;
    };
    // The numbers go straight to setTextAlignment and setWrapMode. A wrap of 1 also gives the row
    // its taller box, so the long sentence has room for a second line.
    const Row rows[] = {
        {L"Plain body text, [b|bold], [u|underlined]", 0, 0, &bodyTextStyle},
        {L"Select [c=selectAll|all] / [c=selectNone|none]", 0, 0, &bodyTextStyle},
        {L"Centred in its box", 1, 0, &smallTextStyle},
        {L"At the end", 2, 0, &compactTextStyle},
        {L"Word wrap breaks this long sentence after a space when it reaches the edge", 0, 1, &bodyTextStyle},
        {L"Ellipsis cuts this long sentence at the edge of its box", 0, 2, &mediumTextStyle},
    };
    float y = 8;
    for (const Row& row : rows) {
        auto label = boost::make_shared<Label>();
        label->applyStyles(*row.preset);
        label->setStyle<styles::TextColor>(0xFFE8E8E8);
        label->setStyle<styles::TextColorLink>(0xFF6CB4FF);
        label->setText(row.text);
        label->setTextAlignment(row.alignment);
        label->setWrapMode(row.wrap);
        label->backgroundColor = 0xFF30363C;
        label->setFixedSize(220, row.wrap == 1 ? 36 : 24);
        label->anchorTopLeft(8, y);
        page->addChild(label);
        // The step is the label's height plus a gap of 6: four rows start at 8, 38, 68 and 98, the
        // wrapped one at 128, and the last at 170, ending at 194.
        y += row.wrap == 1 ? 42 : 30;
    }
    auto vertical = boost::make_shared<Label>();
    vertical->applyStyles(bodyTextStyle);
    vertical->setStyle<styles::TextColor>(0xFFFFD27A);
    vertical->setText(L"Vertical");
    vertical->setVertical(true);
    vertical->setTextAlignment(Label::kAlignTextStart);
    vertical->setFixedSize(20, 100);
    vertical->anchorTopLeft(240, 8);
    page->addChild(vertical);
    auto flipped = boost::make_shared<Label>();
    flipped->applyStyles(bodyTextStyle);
    flipped->setStyle<styles::TextColor>(0xFFFFD27A);
    flipped->setText(L"Upside down");
    flipped->setUpsideDown(true);
    flipped->setTextAlignment(Label::kAlignTextStart);
    flipped->setFixedSize(80, 20);
    flipped->anchorTopLeft(236, 120);
    page->addChild(flipped);
    return page;
}

}  // namespace qm::gallery
