/*
 * Feeds hand-made SDL events through translateSdlInput and compares the resulting sink calls, in
 * order, with expected text lines. Small builders fill the fields a case needs, translate passes
 * the event on together with an SdlInputState, and the recording sink answers as the test chose.
 * The state lives across the events of one test and supplies what an event doesn't carry, such as
 * scale, held buttons, focus, or the modifiers behind typed text. The key, modifier and character
 * mappings are also checked directly, without a sink.
 */
#include "platform/linux/window/sdl_input.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/linux/window/recording_input_sink.h"

namespace qm {
namespace {

using Calls = std::vector<std::string>;

SDL_Event keyEvent(std::uint32_t type, SDL_Keycode symbol, std::uint16_t mods) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = symbol;
    event.key.keysym.mod = mods;
    return event;
}

SDL_Event textEvent(char const* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // strncpy fills the rest of the field with zero bytes, so text shorter than the limit is
    // terminated. Longer text would be cut at the limit, possibly inside a UTF-8 sequence.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    return event;
}

SDL_Event buttonEvent(std::uint32_t type, std::uint8_t button, std::uint8_t clicks, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event windowEvent(std::uint8_t what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

// Clears the log first, so the result holds the calls of this one event. The state and the sink's
// handles are left alone and carry over to the next call.
Calls translate(SDL_Event const& event, SdlInputState& state, test::RecordingInputSink& sink) {
    sink.calls.clear();
    translateSdlInput(event, state, sink);
    return sink.calls;
}

TEST(SdlInput, KeySymbolsMapToToolkitCodes) {
    struct Case {
        SDL_Keycode symbol;
        int code;
    };
    // Letters map to their uppercase codes: SDLK_a is 97 in SDL but 65 here. The function keys run
    // in sequence from F1 at 112, so F12 is 112 + 11 = 123; the run stops at F15, and F16 gives 0
    // rather than 127.
    const Case cases[] = {
        {SDLK_a, 65},
        {SDLK_q, 81},
        {SDLK_z, 90},
        {SDLK_0, 48},
        {SDLK_9, 57},
        {SDLK_RETURN, 13},
        {SDLK_KP_ENTER, 13},
        {SDLK_TAB, 9},
        {SDLK_SPACE, 32},
        {SDLK_BACKSPACE, 8},
        {SDLK_ESCAPE, 27},
        {SDLK_DELETE, 46},
        {SDLK_HOME, 36},
        {SDLK_END, 35},
        {SDLK_PAGEUP, 33},
        {SDLK_PAGEDOWN, 34},
        {SDLK_LEFT, 37},
        {SDLK_UP, 38},
        {SDLK_RIGHT, 39},
        {SDLK_DOWN, 40},
        {SDLK_EQUALS, 187},
        {SDLK_MINUS, 189},
        {SDLK_COMMA, 188},
        {SDLK_PERIOD, 190},
        {SDLK_LSHIFT, 16},
        {SDLK_LGUI, 17},
        {SDLK_RALT, 18},
        {SDLK_KP_0, 96},
        {SDLK_KP_9, 105},
        {SDLK_KP_PERIOD, 110},
        {SDLK_KP_MULTIPLY, 106},
        {SDLK_KP_PLUS, 107},
        {SDLK_KP_MINUS, 109},
        {SDLK_KP_DIVIDE, 111},
        {SDLK_F1, 112},
        {SDLK_F12, 123},
        {SDLK_F15, 126},
        // Keys without a toolkit code.
        {SDLK_LCTRL, 0},
        {SDLK_CAPSLOCK, 0},
        {SDLK_SLASH, 0},
        {SDLK_SEMICOLON, 0},
        {SDLK_F16, 0},
        {SDLK_INSERT, 0},
        {SDLK_UNKNOWN, 0},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(toolkitKeyCode(c.symbol), c.code) << SDL_GetKeyName(c.symbol);
    }
}

TEST(SdlInput, ModifiersMapCtrlToCommandAndSuperToControl) {
    struct Case {
        std::uint16_t mods;
        std::uint32_t word;
    };
    // Left and right keys share a bit: Shift 1, Super 2, Alt 4, Ctrl 8. Held together they add up,
    // 8 + 4 + 2 + 1 = 15, while Num Lock and Caps Lock add nothing.
    const Case cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LSHIFT, 1},
        {KMOD_RSHIFT, 1},
        {KMOD_LGUI, 2},
        {KMOD_RALT, 4},
        {KMOD_LCTRL, 8},
        {KMOD_RCTRL, 8},
        {KMOD_LCTRL | KMOD_LSHIFT, 9},
        {KMOD_NUM | KMOD_CAPS, 0},
        {KMOD_LCTRL | KMOD_LALT | KMOD_LGUI | KMOD_LSHIFT, 15},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(toolkitModifiers(c.mods), c.word) << c.mods;
    }
}

TEST(SdlInput, CtrlCIsACommandKeyDownThatTypesNothing) {
    SdlInputState state;
    // A text event has no modifier field, so the translator can learn that Ctrl is down only from
    // the state. The key event brings its own copy.
    state.keyMods = KMOD_LCTRL;
    test::RecordingInputSink sink;
    // The sink refuses "key" because handles is empty, so the same key is offered again through
    // unhandledKeyDown with its modifier word.
    EXPECT_EQ(translate(keyEvent(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL), state, sink),
              (Calls{"mods 8", "key 67", "unhandled 8 67"}));
    EXPECT_EQ(translate(textEvent("c"), state, sink), Calls{});
}

TEST(SdlInput, HandledKeyDownDoesNotReachTheMenus) {
    SdlInputState state;
    test::RecordingInputSink sink;
    sink.handles = {"key"};
    EXPECT_EQ(translate(keyEvent(SDL_KEYDOWN, SDLK_q, KMOD_LCTRL), state, sink), (Calls{"mods 8", "key 81"}));
    // "keyup" isn't in handles, yet no "unhandled" line follows: a refused release isn't offered a
    // second time.
    EXPECT_EQ(translate(keyEvent(SDL_KEYUP, SDLK_q, KMOD_NONE), state, sink), (Calls{"mods 0", "keyup 81"}));
}

TEST(SdlInput, TextArrivesAsFilteredUtf32) {
    SdlInputState state;
    // One event may carry several characters, and each becomes its own call. The three bytes E2 82
    // AC decode to U+20AC, logged as 8364.
    test::RecordingInputSink sink;
    // "aé€😀" then the byte-order mark and private-use characters, which never arrive.
    EXPECT_EQ(translate(textEvent("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), state, sink),
              (Calls{"text 97", "text 233", "text 8364", "text 128512"}));
    EXPECT_EQ(translate(textEvent("\xEF\xBB\xBF\xEF\x9C\x80\xEE\x80\x80\xEF\xA3\xBFx"), state, sink),
              (Calls{"text 120"}));
    // Shift and Alt still type.
    state.keyMods = KMOD_LSHIFT | KMOD_RALT;
    EXPECT_EQ(translate(textEvent("A"), state, sink), (Calls{"text 65"}));
}

TEST(SdlInput, DeliverableCharactersExcludeTheFilteredRanges) {
    struct Case {
        char32_t character;
        bool deliverable;
    };
    // U+E000 and U+F8FF are the two ends of a filtered range, and their neighbours U+DFFF and
    // U+F900 pass, which pins the limits as inclusive. Zero and U+FEFF are filtered one by one.
    const Case cases[] = {{0, false},     {0xFEFF, false}, {0xE000, false}, {0xF700, false}, {0xF8FF, false},
                          {0xDFFF, true}, {0xF900, true},  {0x41, true},    {0x1F600, true}};
    for (auto const& c : cases) {
        EXPECT_EQ(isDeliverableCharacter(c.character), c.deliverable) << static_cast<long>(c.character);
    }
}

TEST(SdlInput, PressesMoveThePointerInPixelsFirst) {
    SdlInputState state;
    state.scale = 2.0f;
    test::RecordingInputSink sink;
    // Event position 10,20 times scale 2 gives 20,40. The move comes before the press, so the sink
    // knows the position when the button goes down.
    EXPECT_EQ(translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 10, 20), state, sink),
              (Calls{"source 0", "move 20,40", "down 0"}));
    // A release reports the source and the button but no move, even though the event has a
    // position.
    EXPECT_EQ(translate(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 10, 20), state, sink),
              (Calls{"source 0", "up 1"}));
    // The middle button is dropped before anything is sent, so not even the source line appears.
    EXPECT_EQ(translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 10, 20), state, sink),
              Calls{});
}

TEST(SdlInput, SecondClickIsADoubleClickThenAPressWhenUnhandled) {
    SdlInputState state;
    test::RecordingInputSink sink;
    // With handles empty, the double click is refused and the same button follows as a press. Once
    // "double" is handled, the press is left out.
    EXPECT_EQ(translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, 3, 4), state, sink),
              (Calls{"source 0", "move 3,4", "double 1", "down 1"}));
    sink.handles = {"double"};
    EXPECT_EQ(translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 3, 4), state, sink),
              (Calls{"source 0", "move 3,4", "double 0"}));
    // A third click is a plain press.
    EXPECT_EQ(translate(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 3, 4), state, sink),
              (Calls{"source 0", "move 3,4", "down 0"}));
}

TEST(SdlInput, TouchMadeMotionComesFromAPen) {
    SdlInputState state;
    state.keyMods = KMOD_LSHIFT;
    test::RecordingInputSink sink;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    // SDL puts this ID on mouse events it makes from touch input; they report source 1, where the
    // button events above report 0.
    event.motion.which = SDL_TOUCH_MOUSEID;
    event.motion.x = 7;
    event.motion.y = 9;
    // The modifier word comes from state.keyMods, since a motion event has none of its own.
    EXPECT_EQ(translate(event, state, sink), (Calls{"source 1", "mods 1", "move 7,9"}));
}

TEST(SdlInput, WheelGivesNotchesAndFlippedDirection) {
    SdlInputState state;
    test::RecordingInputSink sink;
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    // The fractional fields are the ones that reach the sink, so half a notch survives as 0.5.
    event.wheel.preciseX = 0.5f;
    event.wheel.preciseY = -2.0f;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    EXPECT_EQ(translate(event, state, sink), (Calls{"wheel 0.5,-2"}));
    // Flipping the direction leaves the signs of both deltas as they were and only sets the
    // natural flag.
    event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    EXPECT_EQ(translate(event, state, sink), (Calls{"wheel 0.5,-2 natural"}));
}

TEST(SdlInput, LeavingWithAButtonHeldKeepsTheTarget) {
    SdlInputState state;
    test::RecordingInputSink sink;
    // While a button is held the leave event yields no exit, so a drag can go on past the window
    // edge. With the mask back at 0, the next leave does send it.
    state.heldButtons = SDL_BUTTON_LMASK;
    EXPECT_EQ(translate(windowEvent(SDL_WINDOWEVENT_LEAVE), state, sink), Calls{});
    state.heldButtons = 0;
    EXPECT_EQ(translate(windowEvent(SDL_WINDOWEVENT_LEAVE), state, sink), (Calls{"exit"}));
}

TEST(SdlInput, KeyboardFocusIsToldOncePerChange) {
    SdlInputState state;
    test::RecordingInputSink sink;
    EXPECT_EQ(translate(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), state, sink), (Calls{"gain"}));
    // state.hasKeyFocus remembers what the sink was last told, so a repeated gain is swallowed. A
    // loss works the same way, which requires passing the same state object each time.
    EXPECT_EQ(translate(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), state, sink), Calls{});
    EXPECT_TRUE(state.hasKeyFocus);
    EXPECT_EQ(translate(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), state, sink), (Calls{"lose"}));
    EXPECT_EQ(translate(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), state, sink), Calls{});
    EXPECT_FALSE(state.hasKeyFocus);
}

}  // namespace
}  // namespace qm
