// The installer's shared text looks: screen titles, headings, light body text and links. Each call
// returns a new collection that a component applies to itself; every value is explicit, so applying
// one replaces what the component inherited for those styles.
#pragma once

#include "ui/core/style_collection.h"

namespace qm {

StyleCollection titleTextStyle();
StyleCollection headingTextStyle();
StyleCollection largeHeadingTextStyle();
StyleCollection lightBodyTextStyle();
StyleCollection lightTextStyle();
// Light body text, underlined.
StyleCollection linkTextStyle();
// The installer window's styles, set on its root: white text, grey hover, the main background and
// encoder colours, the disabled look (desaturated, at half brightness and half opacity) and light text.
StyleCollection windowStyle();

}  // namespace qm
