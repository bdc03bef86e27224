// The scene the window benchmarks draw: an 800 x 500 root with forty rounded panels, none of which
// reacts to the pointer.
#pragma once

#include <cstdint>

#include <boost/make_shared.hpp>

#include "ui/core/ui_component.h"

namespace qm::bench {

inline void addPanelScene(UIComponent& root) {
    root.setFixedSize(800, 500);
    root.backgroundColor = 0xFFF4F4F4u;
    for (int i = 0; i < 40; ++i) {
        auto panel = boost::make_shared<UIComponent>();
        panel->backgroundColor = 0xFF3FA34Du - std::uint32_t(i) * 0x040000u;
        panel->setCornerRadius(6);
        panel->anchorTopLeft(float(20 + (i % 8) * 95), float(20 + (i / 8) * 90));
        panel->setFixedSize(80, 70);
        root.addChild(panel);
    }
}

}  // namespace qm::bench
