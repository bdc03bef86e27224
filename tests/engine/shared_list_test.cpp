/*
 * Pins down when lists and sets share storage and when they merely compare equal. Sharing is seen
 * through begin(): equal iterators mean one block, while separately built containers hold equal
 * items at different addresses. Both tests read contents back as plain strings through one helper,
 * so the expected order can be written out literally.
 */
#include "engine/shared_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shared_text.h"

namespace qm {
namespace {

// The range constructor converts each item to std::wstring, so one helper serves lists and sets.
std::vector<std::wstring> plain(const auto& list) {
    return std::vector<std::wstring>(list.begin(), list.end());
}

TEST(SharedListTest, CopiesShareOneBlockAndKeepTheOrderGiven) {
    const SharedList<SharedText> list({SharedText(L"libB"), SharedText(L"libA"), SharedText(L"libB")});
    const SharedList<SharedText> copy = list;
    EXPECT_EQ(copy.begin(), list.begin());
    EXPECT_EQ(plain(copy), (std::vector<std::wstring>{L"libB", L"libA", L"libB"}));
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[1], std::wstring_view(L"libA"));

    // Equal items compare equal without sharing; order and length count.
    const SharedList<SharedText> same({SharedText(L"libB"), SharedText(L"libA"), SharedText(L"libB")});
    EXPECT_NE(same.begin(), list.begin());
    EXPECT_TRUE(same == list);
    EXPECT_FALSE(SharedList<SharedText>({SharedText(L"libA"), SharedText(L"libB"), SharedText(L"libB")}) ==
                 list);
    // Both items match the start of the list, so only the length tells the two apart.
    EXPECT_FALSE(SharedList<SharedText>({SharedText(L"libB"), SharedText(L"libA")}) == list);

    const SharedList<SharedText> empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_TRUE(empty == SharedList<SharedText>(std::vector<SharedText>{}));
}

TEST(SharedListTest, ASetIsSortedByWideTextHoldsEachItemOnceAndFindsPlainText) {
    const SharedText first(L"au");
    const SharedSet<SharedText> set({SharedText(L"vst3"), first, SharedText(L"\u00e9"), SharedText(L"aax"),
                                     SharedText(L"au"), SharedText(L"AU")});
    EXPECT_EQ(plain(set), (std::vector<std::wstring>{L"AU", L"aax", L"au", L"vst3", L"\u00e9"}));
    // Of equal items the first given stays.
    EXPECT_EQ(&set.begin()[2].str(), &first.str());

    for (const std::wstring held : {L"AU", L"aax", L"au", L"vst3", L"\u00e9"}) {
        EXPECT_TRUE(set.contains(held)) << held;
        EXPECT_TRUE(set.contains(SharedText(held))) << held;
    }
    for (const std::wstring missing : {L"", L"a", L"aaa", L"au ", L"vst2", L"zzz", L"\u00ea"}) {
        EXPECT_FALSE(set.contains(missing)) << missing;
    }
    EXPECT_FALSE(SharedSet<SharedText>().contains(std::wstring(L"au")));

    const SharedSet<SharedText> copy = set;
    EXPECT_EQ(copy.begin(), set.begin());
    EXPECT_TRUE(copy == set);
    EXPECT_TRUE(SharedSet<SharedText>({SharedText(L"au"), SharedText(L"vst3")}) ==
                SharedSet<SharedText>({SharedText(L"vst3"), SharedText(L"au"), SharedText(L"vst3")}));
    EXPECT_FALSE(SharedSet<SharedText>({SharedText(L"au")}) == set);
}

}  // namespace
}  // namespace qm
