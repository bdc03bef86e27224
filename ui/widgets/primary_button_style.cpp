#include "ui/widgets/primary_button_style.h"

#include "ui/core/style_tags.h"
#include "ui/widgets/text_button.h"

namespace qm {

namespace {

StyleCollection makePrimaryButtonStyle() {
    StyleCollection made;
    // The values of extraLargeTextStyle, spelled out: globals of two files have no defined order of
    // initialisation, so that preset cannot be merged here.
    made.set<styles::TextTypeFace>(L"Sans");
    made.set<styles::TextSize>(22);
    made.set<styles::TextBaseLine>(22);
    made.set<styles::TextCapLine>(6);
    made.set<styles::TextLineHeight>(27);
    made.set<styles::TextWeight>(0);
    made.set<styles::TextColor>(0xFFFFFFFF);
    made.set<styles::TextColorHover>(0xFFFFFFFF);
    made.set<TextButton::BackgroundColor>(0xFF4CBF4A);
    made.set<TextButton::HoveredBackgroundColor>(0xFF54D352);
    made.set<TextButton::ClickedBackgroundColor>(0xFF4CBF4A);
    return made;
}

}  // namespace

const StyleCollection primaryButtonStyle = makePrimaryButtonStyle();

}  // namespace qm
