// XTestInput: drives a test display as a person would, through the XTest extension: pointer moves
// and clicks at screen positions, keys and typed text. Each call is flushed to the server at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

class XTestInput {
  public:
    // Throws std::runtime_error when the display cannot be opened or lacks XTest.
    explicit XTestInput(std::string const& displayName);
    ~XTestInput();
    XTestInput(XTestInput const&) = delete;
    XTestInput& operator=(XTestInput const&) = delete;

    void moveTo(int x, int y);
    // Button 1 left, 3 right; 4 and 5 are the wheel's notches up and down.
    void click(int button = 1);
    // The two halves of a click, for drags and for a look at the pressed state in between.
    void press(int button = 1);
    void release(int button = 1);
    // Key symbol names as X spells them ("q", "Return", "Control_L"); the modifiers go down first
    // and come up last.
    void pressKey(std::string const& keySymbol, std::vector<std::string> const& modifiers = {});
    // Plain ASCII letters, digits and spaces.
    void typeText(std::string const& text);

    // The screen's pixels in a rectangle as 0xAARRGGBB rows (alpha 0xFF).
    std::vector<std::uint32_t> capture(int x, int y, int width, int height);

    struct WindowFrame {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // The screen rectangle of a mapped top-level window with this title (of any client).
    std::optional<WindowFrame> findWindow(std::string const& title);
    // Asks the window with this title to close, as a window manager's close button does; false when
    // there is no such window.
    bool requestClose(std::string const& title);

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace qm::test
