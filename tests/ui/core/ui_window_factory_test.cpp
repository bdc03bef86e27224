/*
 * Swaps in a counting window factory and checks that each makeUIWindow call runs it and returns a
 * new, closed window, and that the call throws while no factory is installed.
 */
#include "ui/core/ui_window_factory.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/make_shared.hpp>

#include "ui/core/ui_window.h"

namespace qm {
namespace {

TEST(UIWindowFactoryTest, WindowsComeFromTheInstalledFactoryAndWithoutOneMakingThrows) {
    const UIWindowFactory previous = setUIWindowFactory(nullptr);
    EXPECT_THROW(makeUIWindow(), std::runtime_error);

    int made = 0;
    setUIWindowFactory([&made] {
        ++made;
        return boost::make_shared<UIWindow>();
    });
    const boost::shared_ptr<UIWindow> first = makeUIWindow();
    const boost::shared_ptr<UIWindow> second = makeUIWindow();
    EXPECT_EQ(made, 2);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->isOpen());

    // The installed lambda holds a reference to the local made, so it must be replaced before the
    // test returns.
    EXPECT_TRUE(setUIWindowFactory(previous));
}

}  // namespace
}  // namespace qm
