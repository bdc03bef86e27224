// The tree of the updater's progress window: a white, bordered 400 x 65 root in the medium text
// style holding the progress component 10 points inside its edges. Built without a window, so it
// can also be rendered off-screen.
#pragma once

#include <boost/shared_ptr.hpp>

#include "ui/gfx/color.h"

namespace qm {

class UI;
class UpdaterProgress;

struct UpdaterProgressLook {
    static constexpr float kWidth = 400;
    static constexpr float kHeight = 65;
    static constexpr float kMargin = 10;
    static constexpr float kCornerRadius = 2;
    static constexpr gfx::Color kBackground = 0xFFFFFFFF;
    static constexpr gfx::Color kBorder = 0xFFCCCCCC;
    static constexpr gfx::Color kText = 0xFF444444;
};

// A UI whose root shows the progress component.
boost::shared_ptr<UI> makeUpdaterProgressUI(const boost::shared_ptr<UpdaterProgress>& progress);

}  // namespace qm
