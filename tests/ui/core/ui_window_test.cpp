/*
 * Checks the base window's behaviour without any native window behind it. A plain UIWindow accepts
 * the whole set of calls, reports failure or neutral values, and does not attach itself to the UI
 * passed to create. A FakeWindow, which counts its closes, then shows how the closeRequested
 * signal depends on the closeOnRequest flag. The last test pins the numeric values of the window
 * kinds and flags.
 */
#include "ui/core/ui_window.h"

#include <cfloat>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "tests/support/fake_window.h"
#include "ui/core/ui.h"

namespace qm {
namespace {

TEST(UIWindow, ABareWindowAnswersEveryOperationAsAWindowThatIsNotOpen) {
    const auto window = boost::make_shared<UIWindow>();
    const auto ui = boost::make_shared<UI>();
    // Creating a bare window has no effect on either side: the window takes no UI and the UI
    // learns of no window.
    window->create(UIWindow::Normal, UIWindow::Resizable, nullptr, ui);
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(window->ui(), nullptr);
    EXPECT_EQ(ui->window(), nullptr);
    EXPECT_FALSE(window->setTitle(L"Title"));
    EXPECT_FALSE(window->setIcon(L"icon.png"));
    EXPECT_FALSE(window->setMenu(nullptr));
    EXPECT_EQ(window->openFileDialog(L"", L"zip", L"Open"), L"");
    EXPECT_EQ(window->saveFileDialog(L"a.zip", L"", L"zip", L"Save"), L"");
    window->prepareBringToFront();
    EXPECT_FALSE(window->bringToFront());
    EXPECT_FALSE(window->centerOnScreen());
    EXPECT_FALSE(window->keepOnScreen({5, 5}, true));
    // Distinct non-zero values show that a refused warp leaves both coordinates untouched.
    float x = 3.5f, y = 4.5f;
    EXPECT_FALSE(window->warpMouse(&x, &y));
    EXPECT_EQ(x, 3.5f);
    EXPECT_EQ(y, 4.5f);
    EXPECT_FALSE(window->showCursor());
    EXPECT_FALSE(window->hideCursor());
    window->runModal();
    EXPECT_EQ(window->windowPosition(), (gfx::Point{0, 0}));
    EXPECT_EQ(window->toScreen({7, 8}), (gfx::Point{0, 0}));
    window->setOrigin({1, 2});
    EXPECT_EQ(window->desktopSize(), (gfx::Size{FLT_MAX, FLT_MAX}));
    EXPECT_EQ(window->nativeHandle(), nullptr);
    window->setHighDpi(false);
    EXPECT_EQ(window->backingScaleFactor(), 1.0f);
    window->setChainResponderToParent(true);
    window->setCursorLock(true);
    EXPECT_FALSE(window->canLockCursor());
    window->close();
    // A second close must be as harmless as the first.
    window->close();
    EXPECT_FALSE(window->isOpen());
}

TEST(UIWindow, ACloseRequestClosesOnlyWhileCloseOnRequestIsSet) {
    const auto window = boost::make_shared<test::FakeWindow>();
    EXPECT_TRUE(window->closeOnRequest());
    window->closeRequested.emit(*window);
    EXPECT_EQ(window->closes, 1);
    window->setCloseOnRequest(false);
    window->closeRequested.emit(*window);
    // The count stays at 1 because the signal was emitted while the flag was off; the request is
    // not kept for later, so the next one brings it to 2, not 3.
    EXPECT_EQ(window->closes, 1);
    window->setCloseOnRequest(true);
    window->closeRequested.emit(*window);
    EXPECT_EQ(window->closes, 2);
}

TEST(UIWindow, TheKindsAndFlagsKeepTheirNumbers) {
    EXPECT_EQ(int(UIWindow::Normal), 0);
    EXPECT_EQ(int(UIWindow::Borderless), 1);
    EXPECT_EQ(int(UIWindow::Child), 2);
    EXPECT_EQ(int(UIWindow::Panel), 3);
    // These are bit values that can be combined, unlike the kinds above, which count up from 0.
    EXPECT_EQ(unsigned(UIWindow::Resizable), 1u);
    EXPECT_EQ(unsigned(UIWindow::Popup), 2u);
}

}  // namespace
}  // namespace qm
