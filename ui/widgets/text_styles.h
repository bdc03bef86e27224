// The global text presets that screens and widgets apply to their labels: a family, a size and the
// line metrics that go with it, every value explicit.
#pragma once

#include "ui/core/style_collection.h"

namespace qm {

extern const StyleCollection bodyTextStyle;
extern const StyleCollection tinyTextStyle;
extern const StyleCollection smallTextStyle;
extern const StyleCollection compactTextStyle;
extern const StyleCollection mediumTextStyle;
extern const StyleCollection largeTextStyle;
extern const StyleCollection extraLargeTextStyle;
extern const StyleCollection monospaceTextStyle;

}  // namespace qm
