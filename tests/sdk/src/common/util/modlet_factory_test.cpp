/*
 * Checks that the shared instance stays the same until a reset, and that a reset neither destroys
 * an instance still held nor hands it out again.
 */
#include "sdk/src/common/util/modlet_factory.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

namespace qm {
namespace {

TEST(ModletFactory, OneInstanceUntilResetThenANewOne) {
    auto const first = ModletFactory::instance();
    EXPECT_EQ(ModletFactory::instance(), first);
    EXPECT_TRUE(first->registry.empty());
    EXPECT_TRUE(first->text.empty());
    boost::weak_ptr<ModletFactory> const watch = first;
    ModletFactory::reset();
    EXPECT_FALSE(watch.expired());  // other references keep it alive
    // Since first still owns the old object, the new one cannot reuse its address.
    EXPECT_NE(ModletFactory::instance(), first);
    ModletFactory::reset();
}

}  // namespace
}  // namespace qm
