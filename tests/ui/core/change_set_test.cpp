/*
 * Checks that a fresh change set reports every key as changed until it is cleared, and that
 * afterwards it holds just the added keys, told apart by address.
 */
#include "ui/core/change_set.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ChangeSet, ANewSetHoldsEverythingAndStoresNothingUntilCleared) {
    ChangeSet set;
    int member = 0;
    EXPECT_TRUE(set.any());
    EXPECT_TRUE(set.contains(changeKeys::scroll));
    set.add(changeKeys::size);
    set.clear();
    EXPECT_FALSE(set.any());
    // The key added while everything was set was not stored.
    EXPECT_FALSE(set.contains(changeKeys::size));
    set.add(&member);
    EXPECT_TRUE(set.contains(&member));
    EXPECT_FALSE(set.contains(changeKeys::layout));
    EXPECT_TRUE(set.any());
}

TEST(ChangeSet, KeysCompareByAddressNotByText) {
    // A separate array has its own address, so equal text must not make it the layout key.
    static const char otherLayout[] = "layout";
    ChangeSet set;
    set.clear();
    set.add(otherLayout);
    EXPECT_FALSE(set.contains(changeKeys::layout));
    set.add(changeKeys::layout);
    EXPECT_TRUE(set.contains(changeKeys::layout));
}

}  // namespace
}  // namespace qm
