// Records the routing of input events through named components: one line per slot call, as
// "name kind phase", plus the UI's unhandled slots as "ui unhandled kind".
#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "ui/core/focus_event.h"
#include "ui/core/key_event.h"
#include "ui/core/mouse_event.h"
#include "ui/core/ui.h"
#include "ui/core/ui_component.h"

namespace qm::testing {

// The table is indexed straight by kind with no range check, so kind must be 0 to 7 and the names
// must stay in the order of the kind numbers that mouseEvents takes. For example, kind 6 gives
// "capture-lost".
inline const char* mouseKindName(int kind) {
    static const char* const names[] = {"move",  "down",  "up",           "double",
                                        "enter", "leave", "capture-lost", "wheel"};
    return names[kind];
}

// Indexed without a check like the mouse table: type must be 0 to 3, in the order of the key event
// type numbers, so 1 gives "key-down".
inline const char* keyTypeName(int type) {
    static const char* const names[] = {"modifiers", "key-down", "key-up", "text"};
    return names[type];
}

// Any value other than kGained is reported as "focus-lost".
inline const char* focusTypeName(int type) {
    return type == FocusEvent::kGained ? "focus-gained" : "focus-lost";
}

// The connected handlers hold a raw pointer to the trace, so it must stay at one address and
// outlive every event they can still receive. A copy of a trace would not receive lines: the
// handlers keep writing to the original.
class InputTrace {
  public:
    boost::shared_ptr<const void> token = boost::make_shared<const int>(0);
    std::vector<std::string> lines;

    // Records every slot of the component under the name.
    void watch(const std::string& name, UIComponent& c) {
        for (int phase : {UIComponent::kCapturePhase, UIComponent::kBubblePhase}) {
            const char* p = phase == UIComponent::kCapturePhase ? "capture" : "bubble";
            for (int kind = 0; kind < UIComponent::kMouseEventKinds; ++kind) {
                // The name is captured by value because the handler runs after watch has returned.
                // p can be captured as a bare pointer since it points to a string literal.
                c.mouseEvents(kind, phase).connect(token, [this, name, kind, p](MouseEvent&) {
                    lines.push_back(name + " " + mouseKindName(kind) + " " + p);
                });
            }
            for (int type = 0; type < UIComponent::kKeyEventTypes; ++type) {
                c.keyEvents(type, phase).connect(token, [this, name, type, p](KeyEvent&) {
                    lines.push_back(name + " " + keyTypeName(type) + " " + p);
                });
            }
            for (int type = 0; type < UIComponent::kFocusEventTypes; ++type) {
                c.focusEvents(type, phase).connect(token, [this, name, type, p](FocusEvent&) {
                    lines.push_back(name + " " + focusTypeName(type) + " " + p);
                });
            }
        }
    }

    // These handlers take no phase, so their lines have none.
    void watchUnhandled(UI& ui) {
        for (int kind = 0; kind < UIComponent::kMouseEventKinds; ++kind) {
            ui.unhandledMouse[std::size_t(kind)].connect(token, [this, kind](MouseEvent& e) {
                // An event that arrives with its current target still set gets a longer line, so a
                // test that compares exact lines fails on it.
                lines.push_back(std::string("ui unhandled ") + mouseKindName(kind) +
                                (e.currentTarget ? " (current target set)" : ""));
            });
        }
        for (int type = 0; type < UIComponent::kKeyEventTypes; ++type) {
            ui.unhandledKey[std::size_t(type)].connect(token, [this, type](KeyEvent& e) {
                lines.push_back(std::string("ui unhandled ") + keyTypeName(type) +
                                (e.currentTarget ? " (current target set)" : ""));
            });
        }
    }

    // Takes the lines recorded so far.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

}  // namespace qm::testing
