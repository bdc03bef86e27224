/*
 * Checks that CompactText keeps a text byte for byte, whatever its length or content, and converts
 * it from UTF-8 to wide text on request. It then checks ownership: copies and assigned objects
 * must stay valid once their source is gone.
 */
#include "engine/compact_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace qm {
namespace {

TEST(CompactTextTest, HoldsEveryTextAsGivenAndGivesItsWideText) {
    struct Case {
        std::string text;
        std::wstring wide;
    };
    // The NUL case passes its length explicitly, since the literal would otherwise end after "a".
    // The long texts pass 255 and 65535, the largest values of one and two bytes.
    const Case cases[] = {
        {"", L""},
        {"Reed-Synth-1.0.0.zip", L"Reed-Synth-1.0.0.zip"},
        {"caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x8e\xb9.zip", L"caf\u00e9-\u20ac-\U0001F3B9.zip"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        // Lengths that a one- or two-byte length would cut short.
        {std::string(300, 'x'), std::wstring(300, L'x')},
        {std::string(70000, 'y'), std::wstring(70000, L'y')},
    };
    for (const Case& c : cases) {
        const CompactText text(c.text);
        EXPECT_EQ(text.view(), c.text) << c.text.size();
        EXPECT_EQ(text.wide(), c.wide) << c.text.size();
        EXPECT_EQ(text.empty(), c.text.empty());
        EXPECT_TRUE(text == std::string_view(c.text));
    }
    EXPECT_EQ(CompactText().view(), "");
    // One text is a prefix of the other, so a comparison that stopped at the shorter length would
    // wrongly call them equal.
    EXPECT_FALSE(CompactText("a.zip") == CompactText("a.zi"));
    std::ostringstream out;
    out << CompactText("p.zip");
    EXPECT_EQ(out.str(), "p.zip");
}

TEST(CompactTextTest, ACopyOwnsItsTextAndOutlivesTheOriginal) {
    std::optional<CompactText> original(CompactText("synth-presets-2.0.0.zip"));
    CompactText copy(*original);
    CompactText assigned("old.zip");
    assigned = *original;
    // Different addresses show that the buffer is not shared; a shared one would dangle after the
    // reset below.
    EXPECT_NE(copy.view().data(), original->view().data());
    original.reset();
    EXPECT_EQ(copy.view(), "synth-presets-2.0.0.zip");
    EXPECT_EQ(assigned.view(), "synth-presets-2.0.0.zip");

    // Going through a reference makes the next line a self-assignment, which would lose the text
    // if the old buffer were released before being copied.
    const CompactText& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.view(), "synth-presets-2.0.0.zip");
    CompactText moved(std::move(assigned));
    EXPECT_EQ(moved.view(), "synth-presets-2.0.0.zip");
    // An object that has been moved from must still accept a new value.
    assigned = CompactText();
    EXPECT_TRUE(assigned.empty());
}

}  // namespace
}  // namespace qm
