/*
 * Checks that a shared text behaves like the wide string it holds. Copies are told from equal
 * texts by the address of str(), while equality and order are held to what std::wstring's own
 * operators answer.
 */
#include "engine/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qm {
namespace {

TEST(SharedTextTest, CopiesShareOneBlockAndEqualTextsCompareEqualWithoutSharing) {
    const SharedText first(L"vst3");
    const SharedText copy = first;
    const SharedText other(std::wstring(L"vst3"));
    EXPECT_EQ(&copy.str(), &first.str());
    EXPECT_NE(&other.str(), &first.str());
    EXPECT_TRUE(copy == first);
    EXPECT_TRUE(other == first);
    EXPECT_FALSE(SharedText(L"vst2") == first);
    EXPECT_EQ(first.str(), L"vst3");
}

TEST(SharedTextTest, TheEmptyTextIsTheDefault) {
    const SharedText empty;
    EXPECT_EQ(empty.str(), L"");
    EXPECT_TRUE(empty == SharedText(L""));
    // A default view has a null data pointer and length zero, yet must equal the empty text.
    EXPECT_TRUE(empty == std::wstring_view());
    EXPECT_TRUE(empty < SharedText(L"a"));
}

TEST(SharedTextTest, OrdersByWideCharactersLikeTheTextsThemselves) {
    // Pairs whose order a byte-wise, case-blind or length-first comparison would get wrong.
    const std::vector<std::wstring> texts = {L"",   L"B",      L"a",      L"ab",        L"b",
                                             L"ba", L"\u00e9", L"\u20ac", L"\U0001F3B9"};
    // Nine texts give 81 pairs, each text with itself included, so both directions of < are
    // covered. For example, ab sorts before b though it is longer, and B (66) before a (97).
    for (const std::wstring& a : texts) {
        for (const std::wstring& b : texts) {
            const SharedText shared(a);
            EXPECT_EQ(shared < SharedText(b), a < b) << a.size() << " " << b.size();
            EXPECT_EQ(shared == SharedText(b), a == b);
            // Against plain text, on either side, without making a shared copy of it.
            EXPECT_EQ(shared < std::wstring_view(b), a < b);
            EXPECT_EQ(std::wstring_view(b) < shared, b < a);
            EXPECT_EQ(shared == b, a == b);
        }
    }
}

TEST(SharedTextTest, ReadsAsPlainText) {
    const SharedText text(L"Reed Synth");
    // A conversion that returned a copy would bind this reference to a temporary at another
    // address, which the address check below would catch.
    const std::wstring& plain = text;
    const std::wstring_view view = text;
    EXPECT_EQ(&plain, &text.str());
    EXPECT_EQ(view.data(), text.str().data());
    EXPECT_EQ(L"Plug-in: " + text.str(), L"Plug-in: Reed Synth");
}

}  // namespace
}  // namespace qm
