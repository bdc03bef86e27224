/*
 * Checks menu items as a tree: activating an item emits its event, and findMenuShortcut searches
 * the tree below a root for the item that answers a key press. Items are shared pointers held in
 * their parent's list, and each test builds its own small tree. The search tests rely on the order
 * of items, because the first match wins.
 */
#include "ui/core/menu_item.h"

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

namespace qm {
namespace {

// By default the item has no shortcut and kind 0, which makes it an ordinary entry and not a
// separator.
boost::shared_ptr<MenuItem> item(std::wstring title, std::vector<KeyboardShortcut> shortcut = {},
                                 std::int32_t kind = 0) {
    auto made = boost::make_shared<MenuItem>();
    made->title = std::move(title);
    made->shortcut = std::move(shortcut);
    made->kind = kind;
    return made;
}

TEST(MenuItem, ActivateEmitsTheItemsEventOnce) {
    auto save = item(L"Save");
    int count = 0;
    save->activated.connect(save, [&] { ++count; });
    save->activate();
    EXPECT_EQ(count, 1);
}

TEST(MenuItem, FindsTheFirstItemWhoseFirstShortcutMatchesExactly) {
    MenuItem root;
    auto file = item(L"File");
    auto saveAs = item(L"Save As", {shortcuts::SaveAs});
    auto save = item(L"Save", {shortcuts::Save});
    // Only the first shortcut counts: this one never answers Ctrl+O.
    auto other = item(L"Other", {shortcuts::New, shortcuts::Open});
    // Both Save entries differ only by Shift, so they show that the search compares modifiers
    // exactly in either direction.
    file->items = {saveAs, save, other};
    auto edit = item(L"Edit");
    // Has the same shortcut as save but sits in the later menu, so the expected result for
    // Command+S, save, proves that the earlier item wins.
    auto saveTwice = item(L"Save again", {shortcuts::Save});
    edit->items = {saveTwice};
    root.items = {file, edit};

    struct Case {
        std::uint32_t modifiers;
        std::int32_t key;
        boost::shared_ptr<MenuItem> expected;
    };
    const Case cases[] = {
        {KeyModifiers::kCommand, 'S', save},
        {KeyModifiers::kCommand | KeyModifiers::kShift, 'S', saveAs},
        {KeyModifiers::kCommand, 'N', other},
        {KeyModifiers::kCommand, 'O', nullptr},
        // One modifier more, or one fewer, is another shortcut.
        {KeyModifiers::kCommand | KeyModifiers::kAlt, 'S', nullptr},
        {0, 'S', nullptr},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(findMenuShortcut(root, KeyModifiers(c.modifiers), c.key), c.expected)
            << c.modifiers << " " << c.key;
    }
}

TEST(MenuItem, SeparatorsAreIgnoredWithTheirShortcutAndItems) {
    MenuItem root;
    // Placed ahead of the real Quit item with the same shortcut: a search that looked at
    // separators would return this one first.
    auto separator = item(L"", {shortcuts::Quit}, MenuItem::kSeparator);
    separator->items = {item(L"Hidden", {shortcuts::Copy})};
    auto quit = item(L"Quit", {shortcuts::Quit});
    root.items = {separator, quit};
    EXPECT_EQ(findMenuShortcut(root, shortcuts::Quit.modifiers(), 'Q'), quit);
    // The only item with the Copy shortcut is inside the separator, so a null result shows that
    // the search does not descend into it.
    EXPECT_EQ(findMenuShortcut(root, shortcuts::Copy.modifiers(), 'C'), nullptr);
}

}  // namespace
}  // namespace qm
