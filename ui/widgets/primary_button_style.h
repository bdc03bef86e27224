// The style preset of a screen's main action button: the large light text in white on green.
#pragma once

#include "ui/core/style_collection.h"

namespace qm {

extern const StyleCollection primaryButtonStyle;

}  // namespace qm
