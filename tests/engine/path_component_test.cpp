/*
 * Pins which names count as a single path component and the exact wording given for those that do
 * not. A name that passes yields no problem text. The check over several labelled names yields an
 * error built from the label, the name and that text.
 */
#include "engine/path_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

TEST(PathComponentTest, OnlySingleComponentsPass) {
    struct Case {
        std::wstring name;
        std::optional<std::wstring> problem;
    };
    const std::vector<Case> cases = {
        {L"Foo", std::nullopt},
        {L"Foo Synth 2", std::nullopt},
        {L"a..b", std::nullopt},
        {L"...", std::nullopt},
        {L".hidden", std::nullopt},
        {L"Fö\u00df-\u6f22", std::nullopt},
        {L"back\\slash", std::nullopt},
        {L"", L"it is empty"},
        {L".", L"it is \".\""},
        {L"..", L"it is \"..\""},
        {L"a/b", L"it holds a \"/\""},
        {L"/abs", L"it holds a \"/\""},
        {L"trailing/", L"it holds a \"/\""},
        {std::wstring(L"a\0b", 3), L"it holds a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.name));
        EXPECT_EQ(pathComponentProblem(c.name), c.problem);
    }
}

TEST(PathComponentTest, FirstInvalidNameGivesItsError) {
    EXPECT_FALSE(firstInvalidPathComponent({{L"file name", L"Foo"}, {L"package", L"Foo.zip"}}));

    // The second name holds both a NUL and a slash, and the NUL is the one reported. The later
    // ".." is invalid too, but the earlier entry wins. The explicit length of 4 keeps the
    // characters after the NUL, which the message shows as \0.
    const auto error = firstInvalidPathComponent(
        {{L"file name", L"Foo"}, {L"package", std::wstring_view(L"x\0/y", 4)}, {L"other", L".."}});
    ASSERT_TRUE(error);
    ASSERT_FALSE(error->entries.empty());
    EXPECT_EQ(error->entries.front().second, L"Invalid package 'x\\0/y': it holds a NUL character.");
}

}  // namespace
}  // namespace qm
