// InputSink: what translated window input is delivered to, in the toolkit's terms (device pixels of
// the window, the toolkit's key codes and modifier word, UTF-32 characters). The window host forwards
// these to its UI; tests record them.
#pragma once

#include <cstdint>

namespace qm {

class InputSink {
  public:
    virtual ~InputSink() = default;

    // 0 for a mouse, 1 for a pen or touch.
    virtual void setPointerSource(int source) = 0;
    virtual void dispatchModifiers(std::uint32_t modifiers) = 0;
    virtual void dispatchMouseMoveTo(float x, float y) = 0;
    // Buttons: 0 left, 1 right. Answers whether a component handled it.
    virtual bool dispatchMouseDown(int button) = 0;
    virtual void dispatchMouseUp(int button) = 0;
    virtual bool dispatchDoubleClick(int button) = 0;
    virtual void dispatchMouseExit() = 0;
    // Notches; natural: the device reports the direction flipped.
    virtual void dispatchWheel(float dx, float dy, bool natural) = 0;
    virtual bool dispatchKeyDown(int key) = 0;
    virtual bool dispatchKeyUp(int key) = 0;
    virtual bool dispatchText(char32_t character) = 0;
    virtual void gainKeyFocus() = 0;
    virtual void loseKeyFocus() = 0;
    // A key went down and no component took it: the window's menus get their turn.
    virtual void unhandledKeyDown(std::uint32_t modifiers, int key) = 0;
};

}  // namespace qm
