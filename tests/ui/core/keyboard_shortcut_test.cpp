/*
 * Checks how a KeyboardShortcut matches key events and which keys the standard shortcuts use. The
 * first test varies one thing at a time around Save and SaveAs: modifiers, key and event type. The
 * second compares each standard shortcut with literal numbers, then feeds those numbers back as a
 * key-down event to show that the stored values and the matching agree.
 */
#include "ui/core/keyboard_shortcut.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ui/core/key_event.h"

namespace qm {
namespace {

constexpr std::uint32_t kShift = KeyModifiers::kShift;
constexpr std::uint32_t kAlt = KeyModifiers::kAlt;
constexpr std::uint32_t kCommand = KeyModifiers::kCommand;

TEST(KeyboardShortcut, MatchesOnlyAKeyDownWithExactlyItsModifiers) {
    struct Case {
        const char* what;
        KeyEvent event;
        bool matches;
    };
    const KeyModifiers command(kCommand);
    // Extra modifiers must refuse the match as missing ones do; otherwise Command+Shift+S would
    // trigger Save as well as SaveAs. The key-up and character rows carry the same modifier and
    // the value 'S', so only their event type sets them apart.
    const Case cases[] = {
        {"key down, exact", KeyEvent::makeKeyDown(command, 'S'), true},
        {"extra Shift and Alt held", KeyEvent::makeKeyDown(KeyModifiers(kCommand | kShift | kAlt), 'S'),
         false},
        {"extra Shift held", KeyEvent::makeKeyDown(KeyModifiers(kCommand | kShift), 'S'), false},
        {"no modifier", KeyEvent::makeKeyDown(KeyModifiers(), 'S'), false},
        {"other key", KeyEvent::makeKeyDown(command, 'D'), false},
        {"key up", KeyEvent::makeKeyUp(command, 'S'), false},
        {"character", KeyEvent::makeCharacter(command, 'S'), false},
        {"modifiers changed", KeyEvent::makeModifiers(command), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortcuts::Save.matches(c.event), c.matches) << c.what;
    }
    // The two-modifier shortcut is not matched by Command alone.
    EXPECT_TRUE(shortcuts::SaveAs.matches(KeyEvent::makeKeyDown(KeyModifiers(kCommand | kShift), 'S')));
    EXPECT_FALSE(shortcuts::SaveAs.matches(KeyEvent::makeKeyDown(command, 'S')));
}

TEST(KeyboardShortcut, TheFifteenStandardShortcuts) {
    struct Case {
        const char* name;
        // A reference, so the checks run on the shared shortcut object itself and not on a copy.
        const KeyboardShortcut& shortcut;
        std::uint32_t modifiers;
        std::int32_t key;
    };
    // Modifiers and keys are plain numbers so that a changed constant cannot change the
    // expectation with it. 8 is Command and 9 is Command with Shift; the keys are the codes of
    // capital letters, so Redo, {9, 90}, is Command+Shift+Z.
    const Case cases[] = {
        {"New", shortcuts::New, 8, 78},           {"Save", shortcuts::Save, 8, 83},
        {"SaveAs", shortcuts::SaveAs, 9, 83},     {"Open", shortcuts::Open, 8, 79},
        {"Find", shortcuts::Find, 8, 70},         {"Hide", shortcuts::Hide, 8, 72},
        {"Paste", shortcuts::Paste, 8, 86},       {"Cut", shortcuts::Cut, 8, 88},
        {"Copy", shortcuts::Copy, 8, 67},         {"SelectAll", shortcuts::SelectAll, 8, 65},
        {"Undo", shortcuts::Undo, 8, 90},         {"Redo", shortcuts::Redo, 9, 90},
        {"CommandD", shortcuts::CommandD, 8, 68}, {"CommandT", shortcuts::CommandT, 8, 84},
        {"Quit", shortcuts::Quit, 8, 81},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shortcut.modifiers(), KeyModifiers(c.modifiers)) << c.name;
        EXPECT_EQ(c.shortcut.key(), c.key) << c.name;
        EXPECT_TRUE(c.shortcut.matches(KeyEvent::makeKeyDown(KeyModifiers(c.modifiers), c.key))) << c.name;
    }
}

}  // namespace
}  // namespace qm
